/*
 * Owns a buffer's bytes until destruction and offers two ways to reach them: contents(), subject
 * to storage mode and a hook, and BufferStorage(), subject to neither.
 */
#include "platform/metal/mtl_buffer.h"

#include <cstdlib>
#include <utility>

#include "platform/metal/mtl_standin_hooks.h"

MTLBuffer::MTLBuffer(std::shared_ptr<MTLDevice> device, MTLResourceOptions options, unsigned char* memory,
                     NSUInteger length)
    : MTLResource(std::move(device), options), memory_(memory), length_(length) {}

MTLBuffer::~MTLBuffer() {
    std::free(memory_);
}

void* MTLBuffer::contents() const {
    // Other option bits are masked off so that only the storage mode is compared.
    if ((resourceOptions() & kMTLResourceStorageModeMask) == MTLResourceStorageModePrivate &&
        mtl_standin::NullPrivateContents()) {
        return nullptr;
    }
    return memory_;
}

namespace mtl_standin {

unsigned char* BufferStorage(const MTLBuffer& buffer) {
    return buffer.memory_;
}

}  // namespace mtl_standin
