/*
 * Makes the queues, buffers, textures, libraries and pipelines, handing each a shared pointer to
 * the device from shared_from_this. The device must therefore itself be owned by a shared_ptr, as
 * MTLCreateSystemDefaultDevice arranges. The buffer limit, the pipeline limits and forced build
 * failures are read from the hook settings at each call, so a test can change them between calls.
 * Failure is a null result; pipeline creation also fills in the error when the caller passes one.
 */
#include "platform/metal/mtl_device.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_command_buffer.h"
#include "platform/metal/mtl_command_queue.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_library.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "platform/metal/mtl_texture.h"

namespace {

// Keeps no list of the buffers it makes. Each buffer runs its work synchronously inside its own
// commit, so commit order is run order without any bookkeeping here.
class StandinCommandQueue : public MTLCommandQueue {
public:
    explicit StandinCommandQueue(std::shared_ptr<MTLDevice> device) : device_(std::move(device)) {}

    std::shared_ptr<MTLDevice> device() const override { return device_; }
    std::string label() const override { return label_; }
    void setLabel(const std::string& label) override { label_ = label; }
    std::shared_ptr<MTLCommandBuffer> commandBuffer() override { return std::make_shared<MTLCommandBuffer>(device_); }
    std::shared_ptr<MTLCommandBuffer> commandBufferWithUnretainedReferences() override { return commandBuffer(); }
    void insertDebugCaptureBoundary() override {}

private:
    std::shared_ptr<MTLDevice> device_;
    std::string label_;
};

// Zeroed memory of at least one byte, so that every buffer has an address.
unsigned char* AllocateZeroed(NSUInteger bytes) {
    return static_cast<unsigned char*>(std::calloc(bytes > 0 ? bytes : 1, 1));
}

}  // namespace

std::string MTLDevice::name() const {
    return "nimbo software GPU";
}

NSUInteger MTLDevice::maxBufferLength() const {
    return mtl_standin::CurrentSettings().max_buffer_length;
}

std::shared_ptr<MTLCommandQueue> MTLDevice::newCommandQueue() {
    return std::make_shared<StandinCommandQueue>(shared_from_this());
}

std::shared_ptr<MTLBuffer> MTLDevice::newBufferWithLength(NSUInteger length, MTLResourceOptions options) {
    // A length equal to the limit is still accepted.
    if (length > maxBufferLength()) {
        return nullptr;
    }
    unsigned char* memory = AllocateZeroed(length);
    if (!memory) {
        return nullptr;
    }
    // The buffer gets the requested length, not the allocated size: a request for 0 bytes
    // allocates 1 but reports 0.
    return std::make_shared<MTLBuffer>(shared_from_this(), options, memory, length);
}

std::shared_ptr<MTLBuffer> MTLDevice::newBufferWithBytes(const void* bytes, NSUInteger length,
                                                         MTLResourceOptions options) {
    // Null bytes with length 0 pass this test and produce an empty buffer.
    if (!bytes && length > 0) {
        return nullptr;
    }
    std::shared_ptr<MTLBuffer> buffer = newBufferWithLength(length, options);
    // The copy is skipped for length 0 because bytes may be null then, and memcpy requires valid
    // pointers even for no bytes.
    if (buffer && length > 0) {
        std::memcpy(mtl_standin::BufferStorage(*buffer), bytes, length);
    }
    return buffer;
}

std::shared_ptr<MTLTexture> MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor& descriptor) {
    const MTLPixelFormat format = descriptor.pixelFormat();
    // Both accepted formats take four bytes per pixel, which the size computed below relies on.
    // Checking the extents first also bounds that product: 16384 * 16384 * 4 is 2^30 bytes, so it
    // cannot overflow.
    if ((format != MTLPixelFormatRGBA8Unorm && format != MTLPixelFormatBGRA8Unorm) || descriptor.mipmapped() ||
        descriptor.width() == 0 || descriptor.height() == 0 || descriptor.width() > kMaxTextureDimension ||
        descriptor.height() > kMaxTextureDimension) {
        return nullptr;
    }
    unsigned char* memory = AllocateZeroed(descriptor.width() * descriptor.height() * 4);
    if (!memory) {
        return nullptr;
    }
    return std::make_shared<MTLTexture>(shared_from_this(), descriptor, memory);
}

std::shared_ptr<MTLLibrary> MTLDevice::newLibraryWithFile(const std::string& path, std::shared_ptr<NSError>* error) {
    return MTLLibrary::FromFile(shared_from_this(), path, error);
}

std::shared_ptr<MTLComputePipelineState> MTLDevice::newComputePipelineStateWithFunction(
    const std::shared_ptr<MTLFunction>& function, std::shared_ptr<NSError>* error) {
    if (!function || !function->kernel()) {
        if (error) {
            *error = NSError::errorWithDescription(MTLLibraryErrorDomain, MTLLibraryErrorInternal, "no function");
        }
        return nullptr;
    }
    // One copy of the settings serves the failure lookup and both limits, so a change made on
    // another thread meanwhile cannot mix old and new values in one pipeline.
    const mtl_standin::Settings settings = mtl_standin::CurrentSettings();
    auto failure = settings.pipeline_errors.find(function->name());
    if (failure != settings.pipeline_errors.end()) {
        if (error) {
            *error = NSError::errorWithDescription(MTLLibraryErrorDomain, MTLLibraryErrorCompileFailure,
                                                   failure->second);
        }
        return nullptr;
    }
    // Reached only after the refusals above, so a failed build does not raise the count.
    mtl_standin::CountPipeline();
    return std::make_shared<MTLComputePipelineState>(shared_from_this(), function->name(), function->kernel(),
                                                     settings.thread_execution_width,
                                                     settings.max_total_threads_per_threadgroup);
}

std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice() {
    static std::once_flag once;
    // Never destroyed: buffers that live until exit point back at it.
    static std::shared_ptr<MTLDevice>* device = nullptr;
    // Concurrent first callers wait here until the pointer is set, so the dereference below never
    // sees null.
    std::call_once(once, [] { device = new std::shared_ptr<MTLDevice>(std::make_shared<MTLDevice>()); });
    return *device;
}
