#ifndef KRN_DEVICE_METAL_KRN_METAL_DEVICE_IMPL_H_
#define KRN_DEVICE_METAL_KRN_METAL_DEVICE_IMPL_H_

#include <memory>

#include "platform/foundation/ns_object.h"

class MTLDevice;

// Where the Metal back end gets its GPU device: the system default one, made
// once per process and kept until exit. Any thread may ask.
class KRNMetalDeviceImpl : public NSObject {
public:
    static std::shared_ptr<MTLDevice> sharedDevice();
};

#endif  // KRN_DEVICE_METAL_KRN_METAL_DEVICE_IMPL_H_
