#ifndef NIMBO_TESTS_SUPPORT_SPY_DEVICE_H_
#define NIMBO_TESTS_SUPPORT_SPY_DEVICE_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/device/cpu/cpu_context.h"
#include "krn/device/cpu/cpu_device.h"

namespace nimbo_test {

// A device type no real device uses.
constexpr krni::DeviceType kSpyDeviceType = static_cast<krni::DeviceType>(0x7e01);

// What the spy contexts answer from a hook, by the hook's name (e.g.
// "Synchronize"), in place of the CPU context's answer; empty by default.
std::map<std::string, krni::Status>& SpyHookFailures();

// Records every hook and LoadLibrary in SpyCalls() (spy_layer.h) under its
// own name, e.g. "OnInstanceForwardBegin", then does what the CPU context
// does, or answers what SpyHookFailures() holds for it.
class SpyContext : public krni::CpuContext {
public:
    krni::Status LoadLibrary(std::vector<std::string> path) override;
    krni::Status OnInstanceForwardBegin() override;
    krni::Status OnInstanceForwardEnd() override;
    krni::Status OnInstanceReshapeBegin() override;
    krni::Status OnInstanceReshapeEnd() override;
    krni::Status Synchronize() override;
};

// The CPU device (memory, accelerations) with spy contexts, under any type:
// a device "other than NAIVE", or one put into the device map in place of a
// device that does not exist here.
class SpyDevice : public krni::CpuDevice {
public:
    explicit SpyDevice(krni::DeviceType type);
    krni::Context* CreateContext(int device_id) override;
    // NCHW for every layer type, as the CPU accelerations run: standing in
    // for a packed-layout device, it gives the layout pass nothing to convert
    // when the network's data format is NCHW.
    std::shared_ptr<krni::ImplementedLayout> GetImplementedLayout(krni::LayerType type) override;
    // The CPU device's record, with bfp16_implemented for the types a test
    // lists in bfloat16_types (empty by default).
    std::shared_ptr<krni::ImplementedPrecision> GetImplementedPrecision(krni::LayerType type) override;
    // Blobs of bfloat16 too where a test lists a type in bfloat16_types.
    bool ComputesDataType(krni::DataType data_type) const override;

    std::set<krni::LayerType> bfloat16_types;
};

// The spy device registered under kSpyDeviceType.
krni::AbstractDevice* UseSpyDevice();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_SPY_DEVICE_H_
