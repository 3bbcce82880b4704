/*
 * Forwards command queue calls to the wrapped platform queue. Each forwarding method tests the
 * wrapped pointer first, so a wrapper around no queue answers null or an empty string, and its
 * setters do nothing.
 */
#include "krn/device/metal/krn_metal_command_queue_impl.h"

#include <utility>

KRNMetalCommandQueueImpl::KRNMetalCommandQueueImpl(std::shared_ptr<MTLCommandQueue> queue)
    : mtl_command_queue_(std::move(queue)) {}

KRNMetalCommandQueueImpl::~KRNMetalCommandQueueImpl() = default;

std::shared_ptr<MTLDevice> KRNMetalCommandQueueImpl::device() const {
    return mtl_command_queue_ ? mtl_command_queue_->device() : nullptr;
}

std::string KRNMetalCommandQueueImpl::label() const {
    return mtl_command_queue_ ? mtl_command_queue_->label() : std::string();
}

void KRNMetalCommandQueueImpl::setLabel(const std::string& label) {
    if (mtl_command_queue_) {
        mtl_command_queue_->setLabel(label);
    }
}

std::shared_ptr<MTLCommandBuffer> KRNMetalCommandQueueImpl::commandBuffer() {
    return mtl_command_queue_ ? mtl_command_queue_->commandBuffer() : nullptr;
}

// Such a buffer does not keep the resources it uses alive. The caller must hold them until the GPU
// has completed the buffer.
std::shared_ptr<MTLCommandBuffer> KRNMetalCommandQueueImpl::commandBufferWithUnretainedReferences() {
    return mtl_command_queue_ ? mtl_command_queue_->commandBufferWithUnretainedReferences() : nullptr;
}

void KRNMetalCommandQueueImpl::insertDebugCaptureBoundary() {
    if (mtl_command_queue_) {
        mtl_command_queue_->insertDebugCaptureBoundary();
    }
}
