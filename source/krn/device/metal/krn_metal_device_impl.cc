#include "krn/device/metal/krn_metal_device_impl.h"

#include <mutex>

#include "platform/metal/mtl_device.h"

std::shared_ptr<MTLDevice> KRNMetalDeviceImpl::sharedDevice() {
    static std::once_flag once;
    // Never destroyed: GPU objects that live until exit point back at it.
    static std::shared_ptr<MTLDevice>* device = nullptr;
    std::call_once(once, [] { device = new std::shared_ptr<MTLDevice>(MTLCreateSystemDefaultDevice()); });
    return *device;
}
