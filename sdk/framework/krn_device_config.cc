/*
 * Turns a device name into the engine's device type through one table, and sorts names into CPU
 * and GPU families by direct comparison.
 */
#include "sdk/framework/krn_device_config.h"

#include "krn/core/common.h"
#include "sdk/foundation/sdk_log.h"

namespace vqailib {

namespace {

struct DeviceName {
    const char* name;
    krni::DeviceType type;
};

constexpr DeviceName kDeviceNames[] = {
    {"ARM", krni::DEVICE_ARM},     {"CPU", krni::DEVICE_ARM},     {"", krni::DEVICE_ARM},
    {"METAL", krni::DEVICE_METAL}, {"GPU", krni::DEVICE_METAL},   {"OPENCL", krni::DEVICE_OPENCL},
    {"X86", krni::DEVICE_NAIVE},   {"NAIVE", krni::DEVICE_NAIVE},
};

}  // namespace

int SetupKRNNetworkConfig(krni::NetworkConfig* config, const std::string& device) {
    // The name is looked up before config is tested, so a null config is logged only when the name
    // is unknown as well.
    for (const DeviceName& entry : kDeviceNames) {
        if (device == entry.name) {
            if (!config) {
                return -30;
            }
            config->device_type = entry.type;
            return 0;
        }
    }
    VQ_LOGE("krn device not support %s \n", device.c_str());
    return -30;
}

// "OPENCL" belongs to neither family: this check and CheckConfigDeviceIsGPUArchs both return false
// for it.
bool CheckConfigDeviceIsCPUArchs(const std::string& device, bool allow_empty) {
    return device == "CPU" || device == "ARM" || device == "NAIVE" || device == "X86" ||
           (allow_empty && device.empty());
}

bool CheckConfigDeviceIsGPUArchs(const std::string& device, bool allow_empty) {
    return device == "GPU" || device == "METAL" || (allow_empty && device.empty());
}

}  // namespace vqailib
