// Prints what this build of the library offers.
#include <cstdio>

#include "krn/core/abstract_device.h"
#include "krn/core/version.h"

namespace {

const char* DeviceName(krni::DeviceType type) {
    switch (type) {
        case krni::DEVICE_NAIVE:
            return "NAIVE";
        case krni::DEVICE_ARM:
            return "ARM";
        case krni::DEVICE_OPENCL:
            return "OPENCL";
        case krni::DEVICE_METAL:
            return "METAL";
        case krni::DEVICE_RKNPU:
            return "RKNPU";
        default:
            return "unnamed";
    }
}

}  // namespace

int main() {
    std::printf("nimbo %s\n", krni::GetVersion());
    const krni::DeviceMap& devices = krni::GetGlobalDeviceMap();
    int count                      = 0;
    for (const auto& entry : devices) {
        if (entry.second) {
            ++count;
        }
    }
    std::printf("devices: %d\n", count);
    for (const auto& entry : devices) {
        if (entry.second) {
            std::printf("  0x%04x %s\n", static_cast<unsigned>(entry.first), DeviceName(entry.first));
        }
    }
    return 0;
}
