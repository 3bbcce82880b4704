/*
 * Runs one network of the inference engine: a crop goes in as a matrix, and each output comes back
 * in a float buffer kept between calls. Init creates the engine instance, records the input dims
 * and lets UpdateOutputs pair each output blob with a buffer and a converter. Forward then sets
 * the channel order, converts the crop, runs the instance and fills those buffers, which
 * GetOutputMats shares with the caller. Init must therefore come before Forward, and results must
 * be read or copied before the next Forward overwrites them.
 */
#include "face_alignment/jx_krn_instance.h"

#include "face_alignment/jx_log.h"
#include "krn/core/blob.h"
#include "krn/core/blob_converter.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"

namespace KRN_V1 {

JXKRNInstance::JXKRNInstance(const std::string& name, const krni::MatConvertParam& param, int32_t input_kind,
                             const std::map<std::string, std::string>& config)
    : config_(config), name_(name), input_kind_(input_kind), convert_param_(param) {
    network_config_.device_type = krni::DEVICE_ARM;
    // Overrides whatever the caller's parameters held; from here on only PrepareInputFormat
    // changes the flag.
    convert_param_.reverse_channel = false;
}

JXKRNInstance::~JXKRNInstance() = default;

// Returns the status it was given, so a failing step can log and leave in one statement.
krni::Status JXKRNInstance::Report(const char* function, const krni::Status& status) const {
    JXLogLine('E', JX_LOG_COMPONENT, function, "[KRN] [%s] %s\n", name_.c_str(), status.description().c_str());
    return status;
}

krni::Status JXKRNInstance::Init(const std::string& description, const std::string& model) {
    krni::ModelConfig model_config;
    model_config.model_type = krni::MODEL_TYPE_CORVNETV3;
    // The order is fixed by position: description first, model second.
    model_config.params = {description, model};
    // The facade only builds the instance; the instance keeps what it needs.
    krni::KRN krn;
    krni::Status status = krn.Init(model_config);
    if (status != krni::KRN_OK) {
        return Report("Init", status);
    }
    std::shared_ptr<krni::Instance> instance = krn.CreateInst(network_config_, status, krni::InputShapesMap());
    if (status != krni::KRN_OK || !instance) {
        // An OK status without an instance would look like success to the caller, so it is
        // replaced by an error.
        if (status == krni::KRN_OK) {
            status = krni::Status(krni::KRNERR_INST_ERR, "no instance created");
        }
        return Report("Init", status);
    }
    // Must be set before UpdateOutputs, which uses instance_ without testing it.
    instance_ = instance;
    krni::BlobMap inputs;
    status = instance_->GetAllInputBlobs(inputs);
    if (status != krni::KRN_OK) {
        return Report("Init", status);
    }
    input_shapes_.clear();
    for (const auto& input : inputs) {
        input_shapes_[input.first] = input.second->GetBlobDesc().dims;
    }
    // Returned directly because UpdateOutputs logs its own failures; another Report would print
    // the line twice.
    return UpdateOutputs();
}

krni::DimsVector JXKRNInstance::GetInputDims(const std::string& name) const {
    if (name.empty()) {
        // The map is sorted by name, so begin() is the first input in name order. Before Init has
        // filled it, the result is an empty list.
        return input_shapes_.empty() ? krni::DimsVector() : input_shapes_.begin()->second;
    }
    auto it = input_shapes_.find(name);
    return it == input_shapes_.end() ? krni::DimsVector() : it->second;
}

krni::Status JXKRNInstance::PrepareInputFormat(int32_t format) {
    // The flag is cleared even though the constructor did so, which makes the result independent
    // of earlier calls.
    if (input_kind_ != kInputKindDense) {
        convert_param_.reverse_channel = false;
        return krni::Status(krni::KRN_OK, "OK");
    }
    // Formats 0 and 4 have blue first, 1 and 5 red first, so only the latter pair needs the swap.
    // Gray, NV21 and NV12 end in the default branch.
    switch (format) {
        case 0:
        case 4:
            convert_param_.reverse_channel = false;
            return krni::Status(krni::KRN_OK, "OK");
        case 1:
        case 5:
            convert_param_.reverse_channel = true;
            return krni::Status(krni::KRN_OK, "OK");
        default:
            return krni::Status(kWrongImageType, "error input image type");
    }
}

krni::Status JXKRNInstance::Forward(krni::Mat input, int32_t format) {
    if (!instance_) {
        return Report("Forward", krni::Status(kNotInitialised,
                                              "krn instance not Init, did you forget call JXKRNInstance.Init()?"));
    }
    // Must precede ConvertFromMat, which is given the convert_param_ set here. A refused format
    // ends the call before the network runs.
    krni::Status status = PrepareInputFormat(format);
    if (status != krni::KRN_OK) {
        return Report("Forward", status);
    }
    void* command_queue = nullptr;
    status = instance_->GetCommandQueue(&command_queue);
    if (status != krni::KRN_OK) {
        return Report("Forward", status);
    }
    krni::BlobMap inputs;
    status = instance_->GetAllInputBlobs(inputs);
    if (status != krni::KRN_OK) {
        return Report("Forward", status);
    }
    // Guards the begin() below, which must not be dereferenced on an empty map.
    if (inputs.empty()) {
        return Report("Forward", krni::Status(krni::KRNERR_INST_ERR, "network has no input"));
    }
    krni::BlobConverter input_converter(inputs.begin()->second);
    status = input_converter.ConvertFromMat(input, convert_param_, command_queue);
    if (status != krni::KRN_OK) {
        return Report("Forward", status);
    }
    status = instance_->Forward();
    if (status != krni::KRN_OK) {
        return Report("Forward", status);
    }
    krni::BlobMap outputs;
    status = instance_->GetAllOutputBlobs(outputs);
    if (status != krni::KRN_OK) {
        return Report("Forward", status);
    }
    // The blobs are matched to their buffers by name, and a name UpdateOutputs did not prepare is
    // an error instead of a null dereference.
    for (const auto& output : outputs) {
        auto converter = output_converters_.find(output.first);
        auto mat = output_mats_.find(output.first);
        if (converter == output_converters_.end() || mat == output_mats_.end()) {
            return Report("Forward", krni::Status(krni::KRNERR_INST_ERR, "output not prepared"));
        }
        // Uses default parameters, not convert_param_, so that the crop's conversion settings are
        // not applied to the network's results.
        status = converter->second->ConvertToMat(*mat->second, krni::MatConvertParam(), command_queue);
        if (status != krni::KRN_OK) {
            return Report("Forward", status);
        }
    }
    return krni::Status(krni::KRN_OK, "OK");
}

// Needs a non-null instance_.
krni::Status JXKRNInstance::UpdateOutputs() {
    krni::BlobMap outputs;
    krni::Status status = instance_->GetAllOutputBlobs(outputs);
    if (status != krni::KRN_OK) {
        return Report("UpdateOutputs", status);
    }
    for (const auto& output : outputs) {
        const krni::DimsVector dims = output.second->GetBlobDesc().dims;
        output_shapes_[output.first] = dims;
        auto mat = std::make_shared<krni::Mat>(krni::DEVICE_ARM, krni::NCHW_FLOAT, dims);
        // Checked before the buffer is stored, so Forward cannot be handed one without memory.
        if (mat->GetData() == nullptr) {
            return Report("UpdateOutputs", krni::Status(krni::KRNERR_INST_ERR, "output buffer not allocated"));
        }
        output_mats_[output.first] = mat;
        output_converters_[output.first] = std::make_shared<krni::BlobConverter>(output.second);
    }
    return krni::Status(krni::KRN_OK, "OK");
}

// Copies the names and shared pointers, not the floats, so the buffers stay alive for a caller who
// keeps the list even after this object is gone.
std::vector<std::pair<std::string, std::shared_ptr<krni::Mat>>> JXKRNInstance::GetOutputMats() const {
    return {output_mats_.begin(), output_mats_.end()};
}

}  // namespace KRN_V1
