#ifndef KRN_DEVICE_METAL_KRN_METAL_COMMAND_QUEUE_IMPL_H_
#define KRN_DEVICE_METAL_KRN_METAL_COMMAND_QUEUE_IMPL_H_

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "platform/metal/mtl_command_queue.h"

class KRNMMetalContextImpl;

// The command queue a Metal instance hands out (GetCommandQueue, as a plain
// pointer): a command queue that forwards to the platform queue it wraps and
// leads converters back to the context object that owns it.
class KRNMetalCommandQueueImpl : public NSObject, public MTLCommandQueue {
public:
    // initWithCommandQueue: a null queue gives null buffers and device.
    explicit KRNMetalCommandQueueImpl(std::shared_ptr<MTLCommandQueue> queue);
    ~KRNMetalCommandQueueImpl() override;

    // The owning context object; null once it is gone (held weakly: the
    // object owns this queue).
    std::shared_ptr<KRNMMetalContextImpl> metalContextImpl() const { return metal_context_impl_.lock(); }
    void setMetalContextImpl(std::weak_ptr<KRNMMetalContextImpl> context) { metal_context_impl_ = std::move(context); }

    std::shared_ptr<MTLDevice> device() const override;
    std::string label() const override;
    void setLabel(const std::string& label) override;
    std::shared_ptr<MTLCommandBuffer> commandBuffer() override;
    std::shared_ptr<MTLCommandBuffer> commandBufferWithUnretainedReferences() override;
    void insertDebugCaptureBoundary() override;

private:
    std::shared_ptr<MTLCommandQueue> mtl_command_queue_;
    std::weak_ptr<KRNMMetalContextImpl> metal_context_impl_;
};

#endif  // KRN_DEVICE_METAL_KRN_METAL_COMMAND_QUEUE_IMPL_H_
