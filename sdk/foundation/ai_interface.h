#ifndef SDK_FOUNDATION_AI_INTERFACE_H_
#define SDK_FOUNDATION_AI_INTERFACE_H_

#include <map>
#include <string>

#include "sdk/foundation/model_config.h"

namespace vqailib {

// Compute device an algorithm object's networks should run on; only "METAL"
// is interpreted by the base, the rest goes to the engine wrapper.
struct SDKDeviceConfig {
    std::string device_name;
    std::map<std::string, std::string> device_params;
};

// Settings handed to SetupSDKCommonConfig; nothing in the library reads them.
struct SDKCommonConfig {};

// Which type-description map GetInfoWithType returns.
typedef int AIInputParamsType;
enum : AIInputParamsType {
    kAIInputParamsInitConfig = 0,
    kAIInputParamsForwardInput = 1,
    kAIInputParamsForwardOutput = 2,
};

// Abstract base of every exported algorithm object: built with an optional
// device configuration, set up from a model-directory configuration, then
// run with maps from key strings to borrowed pointers (the caller owns
// inputs and outputs for the call). Results are 0 or a negative code.
class AIInterface {
public:
    // Copies config when given; fills the init-config types ("device",
    // "model") and the input type ("input": the METAL image type when the
    // device name is exactly "METAL", else the Mat image type).
    explicit AIInterface(SDKDeviceConfig* config);
    virtual ~AIInterface();

    // Loads the models of the directories config names.
    virtual int SetupWithModel(const SDKModelConfig& config) = 0;
    // Takes a non-null "device" (SDKDeviceConfig*) over, then sets up with a
    // non-null "model" (SDKModelConfig*) or an empty configuration.
    virtual int InitWithConfig(const std::map<std::string, void*>& config);
    // 2: output types, 1: input types, anything else: init-config types.
    virtual std::map<std::string, std::string>& GetInfoWithType(AIInputParamsType type);
    // Returns 0; the base ignores the settings.
    virtual int SetupSDKCommonConfig(const SDKCommonConfig& config);
    virtual int Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                        int flags) = 0;
    // Forward with {"input": input}.
    virtual int ForwardFast(void* input, const std::map<std::string, void*>& outputs, int flags);
    // The map form of ForwardFast with {"output": output}.
    virtual int ForwardFast(void* input, void* output, int flags);
    // Both return 0 and do nothing in the base.
    virtual int CleanupModelData();
    virtual int ClearCachedData();

protected:
    std::map<std::string, std::string> init_config_types_;
    std::map<std::string, std::string> forward_input_types_;
    std::map<std::string, std::string> forward_output_types_;  // filled by derived objects
    SDKDeviceConfig device_config_;
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_AI_INTERFACE_H_
