/*
 * Gives derived algorithm objects their shared defaults: it stores the device configuration,
 * describes the value types by key, and reduces the convenience calls to SetupWithModel and
 * Forward, which derived classes implement. InitWithConfig takes the device over before it starts
 * the model setup, so SetupWithModel already sees the new device.
 */
#include "sdk/foundation/ai_interface.h"

#include "sdk/foundation/ai_keys.h"

namespace vqailib {

AIInterface::AIInterface(SDKDeviceConfig* config) {
    if (config) {
        device_config_ = *config;
    }
    init_config_types_[kAIInitConfigKeyDevice] = "SDKDeviceConfig";
    init_config_types_[kAIInitConfigKeyModel] = "SDKModelConfig";
    // Must follow the copy above, because the choice depends on the device name.
    forward_input_types_[kForwardInputKeyImage] =
        device_config_.device_name == "METAL" ? kForwardValueTypeMetal : kForwardValueTypeMat;
}

AIInterface::~AIInterface() = default;

int AIInterface::InitWithConfig(const std::map<std::string, void*>& config) {
    const auto device = config.find(kAIInitConfigKeyDevice);
    // A null pointer counts as a missing key and keeps the earlier device. The cast is unchecked,
    // so the caller must store exactly the type named for the key.
    if (device != config.end() && device->second) {
        device_config_ = *static_cast<const SDKDeviceConfig*>(device->second);
    }
    const auto model = config.find(kAIInitConfigKeyModel);
    if (model != config.end() && model->second) {
        return SetupWithModel(*static_cast<const SDKModelConfig*>(model->second));
    }
    return SetupWithModel(SDKModelConfig());
}

std::map<std::string, std::string>& AIInterface::GetInfoWithType(AIInputParamsType type) {
    switch (type) {
        case kAIInputParamsForwardOutput:
            return forward_output_types_;
        case kAIInputParamsForwardInput:
            return forward_input_types_;
        default:
            return init_config_types_;
    }
}

int AIInterface::SetupSDKCommonConfig(const SDKCommonConfig&) { return 0; }

int AIInterface::ForwardFast(void* input, const std::map<std::string, void*>& outputs, int flags) {
    return Forward({{kForwardInputKeyImage, input}}, outputs, flags);
}

// Goes through the virtual map form, so a derived class that overrides that form also serves this
// call. Naming the map type selects that overload.
int AIInterface::ForwardFast(void* input, void* output, int flags) {
    return ForwardFast(input, std::map<std::string, void*>{{kForwardOutputKeyDefault, output}}, flags);
}

int AIInterface::CleanupModelData() { return 0; }

int AIInterface::ClearCachedData() { return 0; }

}  // namespace vqailib
