/*
 * Runs a CoreML model package behind the AbstractNetwork interface, using Metal buffers as its
 * input and output blobs. Init reads two JSON descriptions, keeps them parsed, and loads the model
 * last. GetBlobs turns the descriptions into one input and one output blob on first need, and
 * Forward passes the input buffer through the model and copies the result into the output buffer.
 * Descriptions, blobs and context last until the next Init or the destructor, whereas DeInit drops
 * the model alone. Problems with descriptions or predictions leave through two helpers that log
 * and return the same status code.
 */
#include "krn/device/metal/coreml_network.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "krn/core/abstract_device.h"
#include "krn/core/blob.h"
#include "krn/core/context.h"
#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_context.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/file_utils.h"
#include "platform/coreml/ml_model.h"
#include "platform/foundation/json_serialization.h"
#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_device.h"

namespace krni {

namespace {

using nlohmann::json;

constexpr const char* kNetFile = "model.espresso.net";
constexpr const char* kShapeFile = "model.espresso.shape";
// Descriptions of real packages are a few megabytes; a larger file is not one.
constexpr size_t kMaxDescriptionBytes = size_t(64) << 20;

constexpr const char* kInvalidNetFile = "MLModel modelWithContentsOfURL failed: invalid net file";
constexpr const char* kInvalidShapeFile = "MLModel modelWithContentsOfURL failed: invalid shape file";
constexpr const char* kPredictionFailed = "MLModel prediction failed";

// A 0x5000 status whose text is also logged, as "Error: <text>".
Status CoreMLRefuse(const std::string& message) {
    LOGE("Error: %s\n", message.c_str());
    return Status(KRNERR_COMMAND_QUEUE, message);
}

// The reason goes to the log alone; the caller gets the fixed text, so its status reads the same
// whichever step of the prediction failed.
Status PredictionFailed(const std::string& reason) {
    LOGE("Error: %s: %s\n", kPredictionFailed, reason.c_str());
    return Status(KRNERR_COMMAND_QUEUE, kPredictionFailed);
}

// A platform call can return nothing without filling in an error, so the fallback text keeps the
// log line meaningful and avoids reading a null error.
std::string Reason(const std::shared_ptr<NSError>& error, const char* otherwise) {
    return error ? error->localizedDescription() : std::string(otherwise);
}

// The parsed object of a description, or a discarded value.
json ParseObject(const std::string& text) {
    // Valid JSON with an array or a number at its top is discarded too, so a single is_discarded
    // test in Init covers both bad syntax and the wrong kind of value.
    json value = foundation::JSONSerialization::JSONObjectWithData(text);
    return value.is_object() ? value : json(json::value_t::discarded);
}

// A dim of a shape object: an integer in [1, INT_MAX].
bool ReadDim(const json& shape, const char* key, int* dim) {
    // A number written as 3.0 is a float to the parser and is refused here, as is a missing key.
    auto found = shape.find(key);
    if (found == shape.end() || !found->is_number_integer()) {
        return false;
    }
    // Non-negative integers are parsed as unsigned and negative ones as signed. Each kind is
    // compared in its own type before the narrowing cast, so 4294967297 is refused and cannot wrap
    // round to 1.
    if (found->is_number_unsigned() ? found->get<uint64_t>() > uint64_t(INT_MAX)
                                    : found->get<int64_t>() < 1 || found->get<int64_t>() > INT_MAX) {
        return false;
    }
    *dim = static_cast<int>(found->get<int64_t>());
    // Zero arrives as an unsigned number and passes the range test above, so it is turned away
    // here. The output has been written by then and must not be used after a false return.
    return *dim >= 1;
}

// Bytes of a blob's buffer: channels rounded up to four, four bytes a float.
// Above INT_MAX (kCountOverflow) for a size the network refuses.
int64_t BlobBytes(const DimsVector& dims) {
    // For dims {1, 3, 224, 224} the three channels become four: 1 x 4 x 224 x 224 x 4 = 802816
    // bytes, of which the values fill the first 602112. The sum on the channels is done in 64 bits
    // so that a count near INT_MAX does not overflow.
    return DimsVectorUtils::CheckedProduct({dims[0], (int64_t(dims[1]) + 3) / 4 * 4, dims[2], dims[3], 4});
}

// The net description's layer list, when it has one.
const json* Layers(const json& net) {
    // The result points into the given description and is valid only while that object lives
    // unchanged. An empty array counts as no list, which lets BlobName take front() and back()
    // without a check.
    auto layers = net.find("layers");
    return layers != net.end() && layers->is_array() && !layers->empty() ? &*layers : nullptr;
}

// The network input's name (the first layer's "bottom") or output's (the
// last layer's "top"); false when that is not a string.
bool BlobName(const json& net, bool is_input, std::string* name) {
    const json* layers = Layers(net);
    if (!layers) {
        return false;
    }
    // With a single layer, front and back are the same element, which then supplies both names.
    const json& layer = is_input ? layers->front() : layers->back();
    if (!layer.is_object()) {
        return false;
    }
    auto found = layer.find(is_input ? "bottom" : "top");
    if (found == layer.end() || !found->is_string()) {
        return false;
    }
    *name = found->get<std::string>();
    return true;
}

// The dims (n, k, h, w) of a name in the shape description: integers >= 1,
// one batch item (only the first is presented to the model) and a buffer of
// at most INT_MAX bytes.
bool BlobShape(const json& shapes, const std::string& name, DimsVector* dims) {
    auto all = shapes.find("layer_shapes");
    if (all == shapes.end() || !all->is_object() || all->empty()) {
        return false;
    }
    auto shape = all->find(name);
    if (shape == all->end() || !shape->is_object()) {
        return false;
    }
    int n = 0, k = 0, h = 0, w = 0;
    if (!ReadDim(*shape, "n", &n) || !ReadDim(*shape, "k", &k) || !ReadDim(*shape, "h", &h) ||
        !ReadDim(*shape, "w", &w) || n != 1) {
        return false;
    }
    *dims = {n, k, h, w};
    // The dims are already stored when the size is tested, so they mean something only after a
    // true return. Passing this test is what lets GetBlobs use the byte size as a buffer length
    // without checking it again.
    return BlobBytes(*dims) <= INT_MAX;
}

// The name and dims of the network input or output; the invalid net or shape
// file status when the descriptions do not give them.
Status DescribeBlob(const json* net, const json* shapes, bool is_input, std::string* name, DimsVector* dims) {
    // The name has to come first because it is the key into the shapes. Null descriptions are what
    // remains before Init or after one that stopped early, and they give the same statuses as bad
    // files.
    if (!net || !BlobName(*net, is_input, name)) {
        return CoreMLRefuse(kInvalidNetFile);
    }
    if (!shapes || !BlobShape(*shapes, *name, dims)) {
        return CoreMLRefuse(kInvalidShapeFile);
    }
    return Status();
}

// The contents of a shared Metal buffer behind a blob; null when there are none.
std::shared_ptr<MTLBuffer> BlobBuffer(Blob* blob) {
    return blob ? mtl_standin::Bridge<MTLBuffer>(blob->GetHandle().base) : nullptr;
}

}  // namespace

// Defined here and not in the header, where Context and the JSON type are only declared: the
// unique_ptr members need the complete types to destroy them.
CoreMLNetwork::CoreMLNetwork() = default;

CoreMLNetwork::~CoreMLNetwork() {
    DeInit();
    ReleaseResources();
}

void CoreMLNetwork::ReleaseResources() {
    // The maps own the blobs, and each blob's handle carries the reference that GetBlobs took on
    // its buffer. That reference is given up first, since the handle can no longer be read once
    // the blob is deleted. Maps returned earlier by GetAllInputBlobs or GetAllOutputBlobs hold the
    // same pointers and dangle from here on.
    for (BlobMap* blobs : {&input_blobs_, &output_blobs_}) {
        for (auto& entry : *blobs) {
            mtl_standin::BridgingRelease(entry.second->GetHandle().base);
            delete entry.second;
        }
        blobs->clear();
    }
    context_.reset();
    // The device is not owned, so the pointer is only cleared; the context made from it is
    // destroyed just before.
    device_ = nullptr;
    net_description_.reset();
    shape_description_.reset();
}

Status CoreMLNetwork::Init(NetworkConfig& net_config, ModelConfig& model_config, AbstractModelInterpreter* interpreter,
                           InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape, bool enable_const_folder) {
    // Starting from an empty state lets Init be called again on the same object, and stops blobs
    // sized for an earlier package from being reused for the new one.
    DeInit();
    ReleaseResources();
    if (!MLModelIsAvailable()) {
        return Status(KRNERR_COMMAND_QUEUE, "CoreML only support iOS 11+");
    }
    // The blobs are Metal buffers made through the Metal context.
    AbstractDevice* device = GetDevice(net_config.device_type);
    if (!device || net_config.device_type != DEVICE_METAL) {
        return Status(KRNERR_DEVICE_NOT_SUPPORT, "device is nil or unsupported");
    }
    device_ = device;
    context_.reset(device_->CreateContext(net_config.device_id));
    if (!context_) {
        return Status(KRNERR_DEVICE_CONTEXT, "context is nil or created failed");
    }
    RETURN_ON_NEQ(context_->LoadLibrary(net_config.library_path), KRN_OK);
    if (model_config.params.empty()) {
        return CoreMLRefuse("Error: ModelConfig.params[0] is not a directory of MLModel");
    }

    const std::string& directory = model_config.params[0];
    std::string net_text, shape_text;
    if (ReadRegularFile(directory + "/" + kNetFile, kMaxDescriptionBytes, &net_text) != FileReadResult::kOk ||
        ReadRegularFile(directory + "/" + kShapeFile, kMaxDescriptionBytes, &shape_text) != FileReadResult::kOk) {
        return CoreMLRefuse("CoreML net or shape file is invalid");
    }
    json net = ParseObject(net_text);
    std::string input_name, output_name;
    // Both names are checked before the description is stored, so a stored net description always
    // names both ends.
    if (net.is_discarded() || !BlobName(net, true, &input_name) || !BlobName(net, false, &output_name)) {
        return CoreMLRefuse(kInvalidNetFile);
    }
    net_description_.reset(new json(std::move(net)));
    json shapes = ParseObject(shape_text);
    DimsVector dims;
    // The dims are scratch here and the output's overwrite the input's. Only the verdict counts,
    // as GetBlobs derives the dims again when it makes a blob.
    if (shapes.is_discarded() || !BlobShape(shapes, input_name, &dims) || !BlobShape(shapes, output_name, &dims)) {
        return CoreMLRefuse(kInvalidShapeFile);
    }
    shape_description_.reset(new json(std::move(shapes)));

    std::shared_ptr<NSError> error;
    std::shared_ptr<MLModel> model = MLModel::modelWithContentsOfURL(directory, &error);
    // An error counts as failure even if a model came back with it.
    if (!model || error) {
        const std::string message = "MLModel modelWithContentsOfURL failed";
        return CoreMLRefuse(error ? message + ": " + error->localizedDescription() : message);
    }
    // Set as the last step, so a model is present only after a complete Init. When just the load
    // fails, the context and descriptions stay: blobs can still be made, but Forward reports that
    // no model is loaded.
    coreml_model_ = model;
    return Status();
}

Status CoreMLNetwork::DeInit() {
    // Blobs and descriptions are kept on purpose of lifetime: pointers the caller already holds
    // stay valid until the next Init or destruction.
    coreml_model_.reset();
    return Status();
}

Status CoreMLNetwork::GetForwardMemorySize(int& memory_size) {
    memory_size = 0;
    return Status(KRNERR_COMMAND_QUEUE, "CoreML do not support GetForwardMemorySize");
}

Status CoreMLNetwork::SetForwardMemory(void* memory) {
    return Status(KRNERR_COMMAND_QUEUE, "CoreML do not support SetForwardMemory");
}

Status CoreMLNetwork::Reshape(const InputShapesMap& inputs) {
    return Status(KRNERR_COMMAND_QUEUE, "CoreML do not support Reshape");
}

Status CoreMLNetwork::GetCommandQueue(void** command_queue) {
    if (!context_) {
        return Status(KRNERR_DEVICE_CONTEXT, "CoreML GetCommandQueue is nil");
    }
    return context_->GetCommandQueue(command_queue);
}

Status CoreMLNetwork::CheckCoreMLStatus() {
    std::string name;
    DimsVector dims;
    // One name and one dims variable serve both calls, since only the statuses matter.
    RETURN_ON_NEQ(DescribeBlob(net_description_.get(), shape_description_.get(), true, &name, &dims), KRN_OK);
    return DescribeBlob(net_description_.get(), shape_description_.get(), false, &name, &dims);
}

Status CoreMLNetwork::GetBlobs(bool is_input, BlobMap& blobs) {
    BlobMap& own = is_input ? input_blobs_ : output_blobs_;
    // A filled map is returned as it is, without checking the descriptions again, so repeated
    // calls give the same Blob pointers.
    if (!own.empty()) {
        blobs = own;
        return Status();
    }
    // Both ends are checked whichever one is asked for, so an unusable output description also
    // fails a request for the input.
    RETURN_ON_NEQ(CheckCoreMLStatus(), KRN_OK);
    // The cast gives null for a missing context as well as for one of another type, and both end
    // in the context status below.
    auto* metal = dynamic_cast<MetalContext*>(context_.get());
    std::shared_ptr<KRNMMetalContextImpl> object = metal ? metal->getMetalContextImpl() : nullptr;
    if (!object || !object->device()) {
        return Status(KRNERR_DEVICE_CONTEXT, "context is nil or created failed");
    }
    std::string name;
    DimsVector dims;
    RETURN_ON_NEQ(DescribeBlob(net_description_.get(), shape_description_.get(), is_input, &name, &dims), KRN_OK);

    // Shared storage gives the CPU an address for the buffer, which Forward needs to wrap the
    // input and to fill the output.
    std::shared_ptr<MTLBuffer> buffer =
        object->device()->newBufferWithLength(static_cast<NSUInteger>(BlobBytes(dims)), MTLResourceStorageModeShared);
    if (!buffer) {
        return CoreMLRefuse("CoreML blob buffer allocation failed");
    }
    BlobDesc desc;
    desc.device_type = DEVICE_METAL;
    desc.data_type = DATA_TYPE_FLOAT;
    desc.data_format = DATA_FORMAT_NCHW;
    desc.dims = dims;
    desc.name = name;
    BlobHandle handle;
    // This extra reference keeps the buffer alive once the local pointer goes out of scope;
    // ReleaseResources gives it back. The map is filled only after the allocation succeeded, so a
    // failed call leaves it empty and the next one tries again.
    handle.base = mtl_standin::BridgingRetain(buffer);
    own[name] = new Blob(desc, handle);
    (is_input ? input_dims_ : output_dims_) = dims;
    blobs = own;
    return Status();
}

Status CoreMLNetwork::GetAllInputBlobs(BlobMap& blobs) {
    return GetBlobs(true, blobs);
}

Status CoreMLNetwork::GetAllOutputBlobs(BlobMap& blobs) {
    return GetBlobs(false, blobs);
}

Status CoreMLNetwork::Forward() {
    if (!MLModelIsAvailable()) {
        return Status(KRNERR_COMMAND_QUEUE, "CoreML only support iOS 11+");
    }
    BlobMap outputs, inputs;
    // The local maps are not read afterwards. The calls are made for their effect: they fill the
    // member maps and the stored dims used below.
    RETURN_ON_NEQ(GetAllOutputBlobs(outputs), KRN_OK);
    RETURN_ON_NEQ(GetAllInputBlobs(inputs), KRN_OK);
    if (!coreml_model_) {
        return PredictionFailed("no model is loaded");
    }
    std::string input_name, output_name;
    DimsVector dims;
    RETURN_ON_NEQ(DescribeBlob(net_description_.get(), shape_description_.get(), true, &input_name, &dims), KRN_OK);
    RETURN_ON_NEQ(DescribeBlob(net_description_.get(), shape_description_.get(), false, &output_name, &dims), KRN_OK);
    std::shared_ptr<MTLBuffer> input = BlobBuffer(input_blobs_[input_name]);
    std::shared_ptr<MTLBuffer> output = BlobBuffer(output_blobs_[output_name]);
    if (!input || !input->contents() || !output || !output->contents()) {
        return PredictionFailed("blob buffer has no contents");
    }

    // The first batch item, planar, handed over without a copy.
    const int64_t k = input_dims_[1], h = input_dims_[2], w = input_dims_[3];
    std::shared_ptr<NSError> error;
    // Strides count elements, not bytes. With k, h, w = 3, 224, 224 they are {50176, 224, 1}, so
    // value (2, 1, 5) lies at 100352 + 224 + 5 = 100581. Channels follow each other without gaps,
    // which leaves the rounded-up fourth channel outside the array. No deallocator is passed
    // because the blob keeps ownership of the memory, and the local input pointer holds it through
    // the prediction.
    std::shared_ptr<MLMultiArray> array = MLMultiArray::initWithDataPointer(
        input->contents(), {k, h, w}, MLMultiArrayDataTypeFloat32, {h * w, w, 1}, nullptr, &error);
    if (!array) {
        return PredictionFailed(Reason(error, "input multi-array"));
    }
    // The feature is keyed by the first layer's "bottom", so the model must know its input under
    // that same name.
    std::shared_ptr<MLDictionaryFeatureProvider> provider = MLDictionaryFeatureProvider::initWithDictionary(
        {{input_name, MLFeatureValue::featureValueWithMultiArray(array)}}, &error);
    if (!provider) {
        return PredictionFailed(Reason(error, "input features"));
    }
    std::shared_ptr<MLFeatureProvider> prediction = coreml_model_->predictionFromFeatures(*provider, &error);
    if (!prediction || error) {
        return PredictionFailed(Reason(error, "no prediction"));
    }
    std::shared_ptr<MLFeatureValue> value = prediction->featureValueForName(output_name);
    std::shared_ptr<MLMultiArray> result = value ? value->multiArrayValue() : nullptr;
    if (!result || !result->dataPointer()) {
        return PredictionFailed("the prediction has no array named " + output_name);
    }

    // The blob holds floats: an array of fewer values would leave the rest of
    // it from an earlier forward, one of another type would be copied as
    // bits. Nothing is copied then.
    const int64_t blob_count = DimsVectorUtils::Count(output_dims_);
    // The count is that of the unpadded dims: for {1, 10, 1, 1} it is 10, not 12. An array of 12
    // floats is accepted and its first 10 are used, while one of 8 is refused.
    if (result->dataType() != MLMultiArrayDataTypeFloat32 || result->count() < blob_count) {
        return CoreMLRefuse(std::string(kPredictionFailed) + ": output " + output_name + " holds " +
                            std::to_string(result->count()) + " values of type " +
                            std::to_string(static_cast<int64_t>(result->dataType())) + ", its blob " +
                            std::to_string(blob_count) + " floats");
    }
    // The copy always fits, since the buffer was sized with the channels rounded up: 40 bytes go
    // into 48 for ten channels of one value. The padding is left untouched.
    std::memcpy(output->contents(), result->dataPointer(), static_cast<size_t>(blob_count) * sizeof(float));
    return Status();
}

Status CoreMLNetwork::ForwardAsync(std::function<void()> call_back) {
    return Forward();
}

// A namespace-scope object, so the class is registered for its network type during static
// initialisation, without a call from any function here.
NetworkImplFactoryRegister<CoreMLNetwork> g_network_impl_coreml_factory_register(NETWORK_TYPE_COREML);

}  // namespace krni
