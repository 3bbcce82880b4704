#ifndef PLATFORM_METAL_MTL_RESOURCE_H_
#define PLATFORM_METAL_MTL_RESOURCE_H_

// Common base of the stand-in's buffers and textures, and the bridge between
// shared ownership and the raw handles the engine stores (a blob handle's
// base is a plain pointer that owns one reference to its buffer or texture).

#include <memory>

#include "platform/metal/mtl_types.h"

class MTLDevice;

class MTLResource {
public:
    virtual ~MTLResource();
    MTLResource(const MTLResource&) = delete;
    MTLResource& operator=(const MTLResource&) = delete;

    // The device that made it.
    std::shared_ptr<MTLDevice> device() const { return device_; }
    // The options it was made with (textures: 0).
    MTLResourceOptions resourceOptions() const { return options_; }

protected:
    MTLResource(std::shared_ptr<MTLDevice> device, MTLResourceOptions options);

private:
    std::shared_ptr<MTLDevice> device_;
    MTLResourceOptions options_ = 0;
};

namespace mtl_standin {

// Takes one reference for a raw handle and returns the object's address; null
// for null. Every call adds a reference.
void* BridgingRetain(const std::shared_ptr<MTLResource>& resource);
// Drops one reference taken by BridgingRetain; the object goes with the last
// one unless shared pointers still hold it. Unknown pointers and null are
// ignored.
void BridgingRelease(void* handle);
// The live object behind a handle that holds a reference, else null.
std::shared_ptr<MTLResource> BridgedResource(const void* handle);
// References held for the handle (0 for an unknown pointer).
long BridgingRetainCount(const void* handle);

// The handle's object as a T (MTLBuffer, MTLTexture), else null.
template <typename T>
std::shared_ptr<T> Bridge(const void* handle) {
    return std::dynamic_pointer_cast<T>(BridgedResource(handle));
}

}  // namespace mtl_standin

#endif  // PLATFORM_METAL_MTL_RESOURCE_H_
