#ifndef PLATFORM_METAL_MTL_BUFFER_H_
#define PLATFORM_METAL_MTL_BUFFER_H_

// Stand-in GPU buffer: zeroed host memory of a fixed length. Made by
// MTLDevice; held by std::shared_ptr.

#include <memory>

#include "platform/metal/mtl_resource.h"

class MTLBuffer;

namespace mtl_standin {
// Where kernels reach the buffer's bytes: its memory whatever the storage
// mode and the hooks say (contents() may answer null for a private buffer).
unsigned char* BufferStorage(const MTLBuffer& buffer);
}  // namespace mtl_standin

class MTLBuffer : public MTLResource {
public:
    // Takes ownership of `memory`, `length` bytes from std::calloc (at least
    // one byte, so that a zero-length buffer still has an address).
    MTLBuffer(std::shared_ptr<MTLDevice> device, MTLResourceOptions options, unsigned char* memory,
              NSUInteger length);
    ~MTLBuffer() override;

    // The CPU view of the bytes; null for a private buffer while the test
    // hook that withholds private contents is on (a real GPU gives none).
    void* contents() const;
    NSUInteger length() const { return length_; }

private:
    friend unsigned char* mtl_standin::BufferStorage(const MTLBuffer& buffer);

    unsigned char* memory_ = nullptr;
    NSUInteger length_ = 0;
};

#endif  // PLATFORM_METAL_MTL_BUFFER_H_
