// Prints what this build of the library offers: registered model types and devices.
#include <cstdio>

#include "krn/core/abstract_device.h"
#include "krn/core/krn_impl.h"
#include "krn/core/version.h"
#include "krn/interpreter/abstract_model_interpreter.h"

namespace {

const char* ModelTypeName(krni::ModelType type) {
    switch (type) {
        case krni::MODEL_TYPE_KRN:
            return "own format";
        case krni::MODEL_TYPE_CORVNETV3:
            return "corvnetv3";
        case krni::MODEL_TYPE_NCNN:
            return "ncnn";
        case krni::MODEL_TYPE_COREML:
            return "CoreML package";
        case krni::MODEL_TYPE_HYPER:
            return "corvnetv3 hyper model";
        default:
            return "other";
    }
}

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

    std::printf("model types:\n");
    const auto& readers = krni::GetGlobalModelInterpreterCreatorMap();
    for (const auto& entry : krni::KRNImplManager::GetKRNImplFactoryMap()) {
        const bool has_reader = readers.count(entry.first) > 0;
        std::printf("  0x%04x %-22s %s\n", static_cast<unsigned>(entry.first), ModelTypeName(entry.first),
                    entry.first == krni::MODEL_TYPE_COREML ? "" : (has_reader ? "reader" : "no reader yet"));
    }

    std::printf("devices:\n");
    for (const auto& entry : krni::GetGlobalDeviceMap()) {
        if (entry.second) {
            std::printf("  0x%04x %s\n", static_cast<unsigned>(entry.first), DeviceName(entry.first));
        }
    }
    return 0;
}
