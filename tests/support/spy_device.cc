#include "spy_device.h"

#include <memory>

#include "spy_layer.h"

namespace nimbo_test {

krni::Status SpyContext::LoadLibrary(std::vector<std::string> path) {
    SpyCalls().push_back("LoadLibrary");
    return krni::CpuContext::LoadLibrary(path);
}

krni::Status SpyContext::OnInstanceForwardBegin() {
    SpyCalls().push_back("OnInstanceForwardBegin");
    return krni::CpuContext::OnInstanceForwardBegin();
}

krni::Status SpyContext::OnInstanceForwardEnd() {
    SpyCalls().push_back("OnInstanceForwardEnd");
    return krni::CpuContext::OnInstanceForwardEnd();
}

krni::Status SpyContext::OnInstanceReshapeBegin() {
    SpyCalls().push_back("OnInstanceReshapeBegin");
    return krni::CpuContext::OnInstanceReshapeBegin();
}

krni::Status SpyContext::OnInstanceReshapeEnd() {
    SpyCalls().push_back("OnInstanceReshapeEnd");
    return krni::CpuContext::OnInstanceReshapeEnd();
}

krni::Status SpyContext::Synchronize() {
    SpyCalls().push_back("Synchronize");
    return krni::CpuContext::Synchronize();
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

krni::AbstractDevice* UseSpyDevice() {
    krni::TypeDeviceRegister<SpyDevice> device_register(kSpyDeviceType);
    return krni::GetDevice(kSpyDeviceType);
}

}  // namespace nimbo_test
