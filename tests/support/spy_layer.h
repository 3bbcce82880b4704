#ifndef NIMBO_TESTS_SUPPORT_SPY_LAYER_H_
#define NIMBO_TESTS_SUPPORT_SPY_LAYER_H_

#include <string>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"
#include "krn/layer/base_layer.h"

namespace nimbo_test {

// A layer type no real layer uses (9001 and 9002 belong to test_layers.h).
constexpr krni::LayerType kSpyLayerType = static_cast<krni::LayerType>(9003);

// The calls of spy layers and accs in the order made, e.g. "InferOutputShape(true)",
// "BeforeForward". Tests clear it before the step they watch.
std::vector<std::string>& SpyCalls();

// Records every call, then does what the CPU base does. Forward copies input 0
// to output 0 (as many bytes as both hold), so a test sees what the input read.
class SpyLayerAcc : public krni::CpuLayerAcc {
public:
    krni::Status Init(krni::Context* context, krni::LayerParam* param, krni::LayerResource* resource,
                      const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override;
    krni::Status Reshape(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override;
    krni::Status Forward(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override;
    krni::Status BeforeForward(const std::vector<krni::Blob*>& inputs,
                               const std::vector<krni::Blob*>& outputs) override;
    krni::Status AllocateRuntimeOutputBlob(const std::vector<krni::Blob*>& inputs,
                                           const std::vector<krni::Blob*>& outputs) override;
    krni::Status AfterForward(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override;
    krni::Status ReloadConstantBlobs(const std::vector<krni::Blob*>& inputs, bool flag) override;
};

// Records InferOutputShape calls; output 0 takes input 0's dims. It stands
// for a kind with any number of outputs.
class SpyLayer : public krni::BaseLayer {
public:
    SpyLayer();
    krni::Status InferOutputShape(bool ignore_error) override;
    bool WritesOutputs(size_t) const override { return true; }
};

// Registers SpyLayer and SpyLayerAcc (CPU device) under kSpyLayerType; safe to repeat.
void RegisterSpyLayer();

// A host-memory device under a made-up type: the CPU device's memory and
// accelerations for "a device other than NAIVE".
constexpr krni::DeviceType kFakeHostDeviceType = static_cast<krni::DeviceType>(0x7010);
krni::AbstractDevice* FakeHostDevice();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_SPY_LAYER_H_
