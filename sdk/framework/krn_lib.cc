/*
 * Carries one network from file contents to float results. Set-up reads two files, initialises the
 * engine, creates an instance and ends in SetupParamsWhenCreateInstance, which fills the blob
 * maps, converters, buffers and shape records that passes rely on; a successful Reshape ends there
 * too. A pass converts pixels into the input blobs, runs the instance and converts the output
 * blobs into output_buffers_, stopping at the first failure. Blob pointers belong to the current
 * instance, so the maps have to be rebuilt whenever it is replaced. Subclasses change single steps
 * through preprocess, postprocess, AdditionInit and the per-item Forward.
 */
#include "sdk/framework/krn_lib.h"

#include <climits>

#include "krn/core/instance.h"
#include "krn/core/mat.h"
#include "krn/core/status.h"
#include "krn/utils/dims_vector_utils.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/model_data.h"
#include "sdk/foundation/sdk_log.h"
#include "sdk/framework/krn_device_config.h"

namespace vqailib {

namespace {

// dims[0..3], missing trailing dims counting 1.
void RecordDims(const krni::DimsVector& dims, int32_t* record) {
    for (size_t i = 0; i < 4; ++i) {
        record[i] = i < dims.size() ? dims[i] : 1;
    }
}

// Batch, channels, height, width: fewer dims are right-aligned behind leading
// ones, more keep the first four.
void RecordShape(const krni::DimsVector& dims, int32_t* shape) {
    // For dims {3, 224}, n is 2 and the shape becomes {1, 1, 3, 224}, where RecordDims would give
    // {3, 224, 1, 1}. With four dims both records agree.
    const size_t n = dims.size() < 4 ? dims.size() : 4;
    for (size_t i = 0; i < 4; ++i) {
        shape[i] = i + n < 4 ? 1 : dims[i + n - 4];
    }
}

std::map<std::string, std::vector<int>> DimsOf(const krni::BlobMap& blobs) {
    std::map<std::string, std::vector<int>> dims;
    for (const auto& entry : blobs) {
        // A null blob is left out, so a name can be missing from the result.
        if (entry.second) {
            dims[entry.first] = entry.second->GetBlobDesc().dims;
        }
    }
    return dims;
}

// Element count of a blob that a float buffer can hold, or -1.
int64_t BufferCount(krni::Blob* blob) {
    // Callers test for a negative count, so a negative result of CheckedCount is passed on as it
    // is.
    const int64_t count = krni::DimsVectorUtils::CheckedCount(blob->GetBlobDesc().dims);
    return count > INT_MAX ? -1 : count;
}

}  // namespace

KRNLib::KRNLib() = default;

KRNLib::~KRNLib() {
    engine_.DeInit();
}

int KRNLib::Init(const std::string& proto_path, const std::string& model_path, const std::string& device,
                 const std::string& cache_path) {
    // Encipherment is the engine's to detect: both contents go in as unknown.
    const std::string proto = GetModelData(proto_path, true, nullptr);
    if (proto.empty()) {
        VQ_LOGE("Error : read proto file error:%s!\n", proto_path.c_str());
        return -23;
    }
    const std::string model = GetModelData(model_path, true, nullptr);
    if (model.empty()) {
        VQ_LOGE("Error : read model file error!\n");
        return -25;
    }
    return InitFromContent(proto, model, device, cache_path);
}

int KRNLib::InitFromContent(const std::string& proto, const std::string& model, const std::string& device,
                            const std::string& cache_path) {
    krni::ModelConfig config;
    config.model_type = krni::MODEL_TYPE_CORVNETV3;
    config.params = {proto, model, "proto_encryption_unknown", "model_encryption_unknown", ""};
    // The extra entry is appended as the sixth, behind the five fixed ones, so
    // model_config_params_ has to be set before this call to take effect.
    if (!model_config_params_.empty()) {
        config.params.push_back(model_config_params_);
        VQ_LOGI("model_config_params_:%s", model_config_params_.c_str());
    }
    krni::Status status = engine_.Init(config);
    if (status != krni::KRN_OK) {
        VQ_LOGE("kvnn init model failed!\n");
        return status;
    }
    network_config_.cache_path = cache_path;
    if (device == "HEXAGON") {
        network_config_.library_path.resize(4);
        // The engine gets exactly four paths: with two configured, entries 2 and 3 become empty
        // strings, and a fifth would be ignored.
        for (size_t i = 0; i < 4; ++i) {
            network_config_.library_path[i] = i < dsp_config_.size() ? dsp_config_[i] : std::string();
        }
    }
    if (SetupKRNNetworkConfig(&network_config_, device) != 0) {
        return -30;
    }
    if (device == "OPENCL") {
        LoadOpenCLLibrary();
    }
    // Kept because preprocess and postprocess label their mats with this device type.
    device_type_ = network_config_.device_type;
    instance_ = engine_.CreateInst(network_config_, status, krni::InputShapesMap());
    // An OK status with a null instance still counts as failure and is reported as -33. Releasing
    // first leaves no blob or converter of an earlier instance behind.
    if (status != krni::KRN_OK || !instance_) {
        ReleaseInstance();
        VQ_LOGE("krn create instance failed! error: %s \n", status.description().c_str());
        return status != krni::KRN_OK ? static_cast<int>(status) : -33;
    }
    return SetupParamsWhenCreateInstance();
}

// The paths are only stored here and are read in InitFromContent, so they must be set before it.
void KRNLib::SetDspConfig(const std::vector<std::string>& paths) {
    if (&paths != &dsp_config_) {
        dsp_config_ = paths;
    }
}

int KRNLib::LoadOpenCLLibrary() {
    return 0;
}

// Output buffers and shape records stay, so buffer pointers already handed out by ForwardBase
// remain valid.
void KRNLib::ReleaseInstance() {
    instance_.reset();
    input_blobs_.clear();
    output_blobs_.clear();
    input_converters_.clear();
    output_converters_.clear();
    command_queue_ = nullptr;
}

int KRNLib::SetupParamsWhenCreateInstance() {
    // Cleared before anything can fail, so an early return never leaves entries that point into a
    // previous instance.
    input_blobs_.clear();
    output_blobs_.clear();
    input_converters_.clear();
    output_converters_.clear();
    if (!instance_) {
        return -33;
    }
    // A missing queue returns the engine's own code, unlike a failed blob query, which is always
    // reported as -33.
    krni::Status status = instance_->GetCommandQueue(&command_queue_);
    if (status != krni::KRN_OK) {
        VQ_LOGE("krn params error, queue is nil!\n");
        return status;
    }
    status = instance_->GetAllInputBlobs(input_blobs_);
    if (status == krni::KRN_OK) {
        status = instance_->GetAllOutputBlobs(output_blobs_);
    }
    if (status != krni::KRN_OK) {
        VQ_LOGE("krn blob params error: %d \n", static_cast<int>(status));
        input_blobs_.clear();
        output_blobs_.clear();
        return -33;
    }
    for (const auto& entry : input_blobs_) {
        // Each converter is built for one blob of this instance, which is why a reshape has to
        // build them again.
        input_converters_.emplace(entry.first, krni::BlobConverter(entry.second));
    }
    for (const auto& entry : output_blobs_) {
        output_converters_.emplace(entry.first, krni::BlobConverter(entry.second));
        // A null blob counts as 0 and gets an empty buffer. A count of -1 leaves the buffer
        // unsized, and postprocess then answers -102 for that output.
        const int64_t count = entry.second ? BufferCount(entry.second) : 0;
        // The lookup creates the entry if needed, so every output name has a buffer, as
        // postprocess requires. A buffer that already has the right size keeps its contents.
        std::vector<float>& buffer = output_buffers_[entry.first];
        if (count >= 0 && buffer.size() != static_cast<size_t>(count)) {
            buffer.resize(static_cast<size_t>(count), 0.0f);
        }
    }

    krni::Blob* first_input = input_blobs_.empty() ? nullptr : input_blobs_.begin()->second;
    krni::Blob* first_output = output_blobs_.empty() ? nullptr : output_blobs_.begin()->second;
    // Without a first blob the records keep their former values.
    if (first_input) {
        const krni::DimsVector& dims = first_input->GetBlobDesc().dims;
        RecordDims(dims, first_input_dims_);
        RecordShape(dims, input_shape_);
    }
    if (first_output) {
        const krni::DimsVector& dims = first_output->GetBlobDesc().dims;
        RecordDims(dims, first_output_dims_);
        RecordShape(dims, output_shape_);
    }
    // Runs last so that an override already finds blobs, converters, buffers and shapes in place.
    // Its code becomes the result of the whole set-up.
    return AdditionInit();
}

int KRNLib::AdditionInit() {
    return 0;
}

void KRNLib::SetInputReverseChannel(bool reverse) {
    // The flag is also remembered on its own, because InputParam creates per-input conversions
    // later and copies it into them.
    reverse_input_channel_ = reverse;
    input_convert_param_.reverse_channel = reverse;
    for (auto& entry : input_convert_params_) {
        entry.second.reverse_channel = reverse;
    }
}

krni::MatConvertParam& KRNLib::InputParam(const std::string& name) {
    if (share_input_convert_param_) {
        return input_convert_param_;
    }
    auto found = input_convert_params_.find(name);
    if (found == input_convert_params_.end()) {
        // A new entry starts from the defaults of MatConvertParam and takes over only the reverse
        // flag. Scale and bias of input_convert_param_ are not copied, so a subclass that stops
        // sharing has to set them per input.
        krni::MatConvertParam param;
        param.reverse_channel = reverse_input_channel_;
        found = input_convert_params_.emplace(name, param).first;
    }
    // References into a std::map survive later insertions, so the result stays valid while other
    // inputs are added.
    return found->second;
}

std::string KRNLib::FirstInputName() const {
    return input_blobs_.empty() ? std::string() : input_blobs_.begin()->first;
}

std::string KRNLib::FirstOutputName() const {
    return output_blobs_.empty() ? std::string() : output_blobs_.begin()->first;
}

int KRNLib::ForwardInternal(void* data) {
    if (!data) {
        VQ_LOGE("krn input data error!\n");
        return -101;
    }
    // Tested here because the first input's name is needed as the key below, and FirstInputName
    // gives only "" when there are no inputs.
    if (input_blobs_.empty()) {
        VQ_LOGE("krn init model failed or not init!\n");
        return -33;
    }
    // Suits networks with one input. With two, the second finds neither its name nor a second map
    // entry, and preprocess returns -101.
    return ForwardInternal(std::map<std::string, void*>{{FirstInputName(), data}});
}

int KRNLib::ForwardInternal(const std::map<std::string, void*>& inputs) {
    if (inputs.empty()) {
        VQ_LOGE("krn input data error!\n");
        return -101;
    }
    if (!instance_) {
        VQ_LOGE("krn init model failed or not init!\n");
        return -33;
    }
    // A failure here or in the instance skips postprocess, so output_buffers_ still holds the
    // values of an earlier pass. Callers have to check the code before using them.
    const int code = preprocess(inputs, command_queue_);
    if (code != 0) {
        VQ_LOGE("preprocess error %i", code);
        return code;
    }
    const krni::Status status = instance_->Forward();
    if (status != krni::KRN_OK) {
        VQ_LOGE("instance Forward error");
        return status;
    }
    return postprocess(inputs, command_queue_, &output_buffers_);
}

int KRNLib::preprocess(const std::map<std::string, void*>& inputs, void* command_queue) {
    // Every input is matched to its pixels before any is converted, so a short
    // map changes nothing.
    std::vector<void*> pixels;
    // Filled in the order of input_blobs_; the conversion loop below walks the same map and pairs
    // blob and pixels by index.
    pixels.reserve(input_blobs_.size());
    for (const auto& entry : input_blobs_) {
        auto found = inputs.find(entry.first);
        if (found == inputs.end()) {
            // The number of pixels collected so far is the position of the current input. For
            // inputs "a" and "b" and a map with keys "a" and "x", "b" is not found, the position
            // is 1, and "x" feeds it.
            if (pixels.size() >= inputs.size()) {
                VQ_LOGE("krn input data error!\n");
                return -101;
            }
            found = std::next(inputs.begin(), static_cast<long>(pixels.size()));
        }
        // Rejecting null blobs here lets the second loop use entry.second without another test.
        if (!found->second || !entry.second) {
            VQ_LOGE("krn input data error!\n");
            return -101;
        }
        pixels.push_back(found->second);
    }
    size_t index = 0;
    for (const auto& entry : input_blobs_) {
        // The mat claims the blob's batch, height and width in four channels.
        krni::DimsVector dims = entry.second->GetBlobDesc().dims;
        // Works on a copy, so the blob keeps its own channel count: {1, 3, 224, 224} is described
        // to the converter as {1, 4, 224, 224}, matching the N8UC4 pixels.
        if (dims.size() >= 2) {
            dims[1] = 4;
        }
        krni::Mat mat(static_cast<krni::DeviceType>(device_type_), krni::N8UC4, dims, pixels[index++]);
        auto converter = input_converters_.find(entry.first);
        const krni::Status status =
            converter == input_converters_.end()
                ? krni::Status(krni::KRNERR_NO_CONVERTER, "image converter is nil, check device type")
                : converter->second.ConvertFromMat(mat, InputParam(entry.first), command_queue);
        if (status != krni::KRN_OK) {
            VQ_LOGE("input blob ConvertFromMat error");
            return status;
        }
    }
    return 0;
}

int KRNLib::postprocess(const std::map<std::string, void*>& inputs, void* command_queue,
                        std::map<std::string, std::vector<float>>* outputs) {
    // Walking the blobs, not the buffers, leaves buffers of outputs that no longer exist
    // untouched.
    for (const auto& entry : output_blobs_) {
        // With null outputs the iterator is a mere placeholder; the test below checks outputs
        // first and never compares it.
        auto buffer = outputs ? outputs->find(entry.first) : std::map<std::string, std::vector<float>>::iterator();
        if (!outputs || buffer == outputs->end() || !entry.second) {
            return -102;
        }
        const int64_t count = BufferCount(entry.second);
        if (count < 0) {
            return -102;
        }
        // Must come before the mat is made, because resizing can move the storage whose address
        // the mat receives.
        buffer->second.resize(static_cast<size_t>(count));
        krni::Mat mat(static_cast<krni::DeviceType>(device_type_), krni::NCHW_FLOAT, entry.second->GetBlobDesc().dims,
                      buffer->second.data());
        auto converter = output_converters_.find(entry.first);
        const krni::Status status =
            converter == output_converters_.end()
                ? krni::Status(krni::KRNERR_NO_CONVERTER, "image converter is nil, check device type")
                : converter->second.ConvertToMat(mat, output_convert_param_, command_queue);
        // Outputs earlier in name order have already been overwritten at this point, so a failed
        // pass can leave a mix of new and old buffers.
        if (status != krni::KRN_OK) {
            return status;
        }
    }
    return 0;
}

std::vector<float>* KRNLib::ForwardBase(void* data) {
    ForwardInternal(data);
    return FirstOutputBuffer();
}

std::vector<float>* KRNLib::FirstOutputBuffer() {
    if (output_buffers_.empty()) {
        // The caller receives a writable pointer and may have filled the vector after an earlier
        // call, so it is emptied each time.
        no_output_.clear();
        return &no_output_;
    }
    return &output_buffers_.begin()->second;
}

std::map<std::string, std::vector<float>>* KRNLib::ForwardBaseMulti(const std::map<std::string, void*>& inputs) {
    ForwardInternal(inputs);
    return &output_buffers_;
}

std::map<std::string, std::vector<float>>* KRNLib::ForwardBaseMulti(const std::map<std::string, void*>& inputs,
                                                                    int* status) {
    const int code = ForwardInternal(inputs);
    if (status) {
        *status = code;
    }
    return &output_buffers_;
}

std::map<std::string, std::vector<int>> KRNLib::GetAllInputDimsInner() {
    // A local map keeps this query from disturbing input_blobs_ and the converters built from it.
    krni::BlobMap blobs;
    if (instance_) {
        instance_->GetAllInputBlobs(blobs);
    }
    return DimsOf(blobs);
}

std::map<std::string, std::vector<int>> KRNLib::GetAllOutputDimsInner() {
    krni::BlobMap blobs;
    if (instance_) {
        instance_->GetAllOutputBlobs(blobs);
    }
    return DimsOf(blobs);
}

int KRNLib::Reshape(const std::map<std::string, std::vector<int>>& shapes, bool recreate) {
    if (!instance_ || input_blobs_.empty()) {
        return -30;
    }
    krni::Status status;
    if (recreate) {
        // The blob maps point into the instance being replaced.
        ReleaseInstance();
        instance_ = engine_.CreateInst(network_config_, status, shapes);
        // An OK status without an instance is turned into an error, as in InitFromContent.
        if (status == krni::KRN_OK && !instance_) {
            status = krni::Status(-33, "no instance");
        }
    } else {
        // On failure the instance and the blob maps stay as they were, whereas a failed recreation
        // leaves no instance and later reshapes return -30.
        status = instance_->Reshape(shapes);
    }
    if (status != krni::KRN_OK) {
        return status;
    }
    // Needed in both cases, since new input dims can change output sizes and the buffers and shape
    // records must follow. It also runs AdditionInit again.
    const int code = SetupParamsWhenCreateInstance();
    if (code != 0) {
        VQ_LOGE("instance reshape error:%s", krni::Status(code, "").description().c_str());
    }
    return code;
}

int KRNLib::Reshape(const std::string& name, int width, int height, int channels, int batch) {
    if (!instance_) {
        return -30;
    }
    std::string input = name;
    if (input.empty()) {
        if (input_blobs_.empty() || !input_blobs_.begin()->second) {
            return -101;
        }
        input = input_blobs_.begin()->first;
    } else {
        auto found = input_blobs_.find(input);
        if (found == input_blobs_.end() || !found->second) {
            return -101;
        }
    }
    // With a recorded shape of {1, 3, 224, 224}, width 0 and height 320 become 224 and 320, so the
    // instance is rebuilt at {batch, 3, 320, 224}. The batch has no such default and is passed as
    // given.
    width = width == 0 ? input_shape_[3] : width;
    height = height == 0 ? input_shape_[2] : height;
    channels = channels == 0 ? input_shape_[1] : channels;
    // Only width and height decide; a different batch or channel count alone does not rebuild the
    // instance.
    if (width == input_shape_[3] && height == input_shape_[2]) {
        return 0;
    }
    return Reshape({{input, {batch, channels, height, width}}}, true);
}

int KRNLib::Forward(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items, int count) {
    if (!items || items->empty()) {
        return -31;
    }
    for (auto& item : *items) {
        // Dispatches to the subclass's per-item override. Items before a failing one keep their
        // results.
        const int code = Forward(frame, &item);
        if (code != 0) {
            return code;
        }
    }
    return 0;
}

int KRNLib::Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    return -31;
}

}  // namespace vqailib
