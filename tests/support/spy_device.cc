/*
 * Runs the CPU device and context unchanged in substance while logging each overridden context
 * call and letting a test swap the status it returns. SpyDevice hands out SpyContext objects,
 * whose hooks pass their name and the CPU result to Answer, which appends to the log shared with
 * the spy layers and consults the failure map. Both log and map are process-wide, so entries
 * outlive a test until something clears them.
 */
#include "spy_device.h"

#include <memory>

#include "spy_layer.h"

namespace nimbo_test {

namespace {

// The caller evaluates the CPU hook to build the status argument, so the real work is already done
// when the name is logged. An entry in the failure map replaces only the returned status; it does
// not stop the CPU hook from running.
krni::Status Answer(const std::string& hook, const krni::Status& status) {
    SpyCalls().push_back(hook);
    auto failure = SpyHookFailures().find(hook);
    return failure == SpyHookFailures().end() ? status : failure->second;
}

}  // namespace

std::map<std::string, krni::Status>& SpyHookFailures() {
    static std::map<std::string, krni::Status> failures;
    return failures;
}

krni::Status SpyContext::LoadLibrary(std::vector<std::string> path) {
    return Answer("LoadLibrary", krni::CpuContext::LoadLibrary(path));
}

krni::Status SpyContext::OnInstanceForwardBegin() {
    return Answer("OnInstanceForwardBegin", krni::CpuContext::OnInstanceForwardBegin());
}

krni::Status SpyContext::OnInstanceForwardEnd() {
    return Answer("OnInstanceForwardEnd", krni::CpuContext::OnInstanceForwardEnd());
}

krni::Status SpyContext::OnInstanceReshapeBegin() {
    return Answer("OnInstanceReshapeBegin", krni::CpuContext::OnInstanceReshapeBegin());
}

krni::Status SpyContext::OnInstanceReshapeEnd() {
    return Answer("OnInstanceReshapeEnd", krni::CpuContext::OnInstanceReshapeEnd());
}

krni::Status SpyContext::Synchronize() {
    return Answer("Synchronize", krni::CpuContext::Synchronize());
}

SpyDevice::SpyDevice(krni::DeviceType type) : krni::CpuDevice(type) {}

krni::Context* SpyDevice::CreateContext(int device_id) {
    return new SpyContext();
}

std::shared_ptr<krni::ImplementedLayout> SpyDevice::GetImplementedLayout(krni::LayerType type) {
    auto layout     = std::make_shared<krni::ImplementedLayout>();
    layout->layouts = {krni::DATA_FORMAT_NCHW};
    return layout;
}

std::shared_ptr<krni::ImplementedPrecision> SpyDevice::GetImplementedPrecision(krni::LayerType type) {
    auto precision = std::make_shared<krni::ImplementedPrecision>(*krni::CpuDevice::GetImplementedPrecision(type));
    // Set on a copy, so the record obtained from the CPU device keeps its own flag.
    precision->bfp16_implemented = bfloat16_types.count(type) > 0;
    return precision;
}

bool SpyDevice::ComputesDataType(krni::DataType data_type) const {
    // One listed layer type is enough to admit bfloat16 for the whole device; the choice per layer
    // type is made in GetImplementedPrecision.
    return CpuDevice::ComputesDataType(data_type) || (data_type == krni::DATA_TYPE_BFP16 && !bfloat16_types.empty());
}

krni::AbstractDevice* UseSpyDevice() {
    // The registrar has to be constructed before the lookup below, which searches by the same
    // type.
    krni::TypeDeviceRegister<SpyDevice> device_register(kSpyDeviceType);
    return krni::GetDevice(kSpyDeviceType);
}

}  // namespace nimbo_test
