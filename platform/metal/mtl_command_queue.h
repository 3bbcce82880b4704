#ifndef PLATFORM_METAL_MTL_COMMAND_QUEUE_H_
#define PLATFORM_METAL_MTL_COMMAND_QUEUE_H_

// The command-queue interface (a protocol on the platform, which callers may
// adopt to wrap a queue). MTLDevice::newCommandQueue makes the stand-in's own.
// Command buffers of one queue run in commit order.

#include <memory>
#include <string>

class MTLCommandBuffer;
class MTLDevice;

class MTLCommandQueue {
public:
    virtual ~MTLCommandQueue() = default;

    virtual std::shared_ptr<MTLDevice> device() const = 0;
    virtual std::string label() const = 0;
    virtual void setLabel(const std::string& label) = 0;
    // A new buffer in status 0 (not enqueued).
    virtual std::shared_ptr<MTLCommandBuffer> commandBuffer() = 0;
    // The same here: buffers always hold what they bind.
    virtual std::shared_ptr<MTLCommandBuffer> commandBufferWithUnretainedReferences() = 0;
    // A marker for frame capture tools; nothing here.
    virtual void insertDebugCaptureBoundary() = 0;
};

#endif  // PLATFORM_METAL_MTL_COMMAND_QUEUE_H_
