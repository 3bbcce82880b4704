#ifndef PLATFORM_METAL_MTL_DEVICE_H_
#define PLATFORM_METAL_MTL_DEVICE_H_

// Stand-in GPU device: the process has one (MTLCreateSystemDefaultDevice).
// It makes queues, buffers and textures in host memory, libraries from kernel
// list files, and pipelines from registered C++ kernels. Thread-safe.

#include <memory>
#include <string>

#include "platform/metal/mtl_types.h"

class MTLBuffer;
class MTLCommandQueue;
class MTLComputePipelineState;
class MTLFunction;
class MTLLibrary;
class MTLTexture;
class MTLTextureDescriptor;
class NSError;

class MTLDevice : public std::enable_shared_from_this<MTLDevice> {
public:
    // The largest width or height of a texture.
    static constexpr NSUInteger kMaxTextureDimension = 16384;

    std::string name() const;
    // The longest buffer it makes (a test hook can lower it).
    NSUInteger maxBufferLength() const;

    std::shared_ptr<MTLCommandQueue> newCommandQueue();
    // Zeroed memory; null above maxBufferLength or when memory runs out.
    std::shared_ptr<MTLBuffer> newBufferWithLength(NSUInteger length, MTLResourceOptions options);
    // A copy of `length` bytes; null also for null bytes with a non-zero length.
    std::shared_ptr<MTLBuffer> newBufferWithBytes(const void* bytes, NSUInteger length, MTLResourceOptions options);
    // A zeroed 2-D texture; null for another format, mipmaps, a zero extent or
    // one above kMaxTextureDimension.
    std::shared_ptr<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor& descriptor);
    // See MTLLibrary::FromFile.
    std::shared_ptr<MTLLibrary> newLibraryWithFile(const std::string& path, std::shared_ptr<NSError>* error);
    // The pipeline of a function with the limits in force; null with an error
    // for a null function or when a test hook makes the function's build fail.
    std::shared_ptr<MTLComputePipelineState> newComputePipelineStateWithFunction(
        const std::shared_ptr<MTLFunction>& function, std::shared_ptr<NSError>* error);
};

// The process's device, made once; every call answers the same object.
std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice();

#endif  // PLATFORM_METAL_MTL_DEVICE_H_
