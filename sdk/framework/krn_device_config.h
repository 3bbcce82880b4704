#ifndef SDK_FRAMEWORK_KRN_DEVICE_CONFIG_H_
#define SDK_FRAMEWORK_KRN_DEVICE_CONFIG_H_

#include <string>

namespace krni {
struct NetworkConfig;
}

namespace vqailib {

// Device names of configuration files and algorithm objects, matched exactly
// (case-sensitive, no trimming): "ARM", "CPU" and "" choose the ARM-style
// device, "METAL" and "GPU" the Metal device, "OPENCL" OpenCL, "X86" and
// "NAIVE" the portable CPU device. Sets only the device type of config and
// returns 0; any other name (also "HEXAGON") changes nothing, logs and returns
// -30. A null config returns -30 too.
int SetupKRNNetworkConfig(krni::NetworkConfig* config, const std::string& device);

// True for "CPU", "ARM", "NAIVE" and "X86", and for "" when allow_empty.
bool CheckConfigDeviceIsCPUArchs(const std::string& device, bool allow_empty);

// True for "GPU" and "METAL", and for "" when allow_empty.
bool CheckConfigDeviceIsGPUArchs(const std::string& device, bool allow_empty);

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_KRN_DEVICE_CONFIG_H_
