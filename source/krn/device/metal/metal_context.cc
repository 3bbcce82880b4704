/*
 * Forwards library loading, queue access, forward begin and end, waiting and commit depth to a
 * KRNMMetalContextImpl held by shared pointer. Several contexts can hold the same object after
 * ShareCommandQueue, and then a setting made through one applies to all of them. The object points
 * back to a single MetalContext, set on construction and cleared by that context alone. Sharing
 * replaces the object, so a library loaded earlier stays with the old one.
 */
#include "krn/device/metal/metal_context.h"

#include <climits>
#include <cstdint>

#include "krn/device/metal/krn_metal_command_queue_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"

namespace krni {

namespace {

constexpr int kMetalDefaultCommitDepth = 32;

Status MetalContextNil() {
    return Status(KRNERR_DEVICE_LIBRARY, "metal context is nil");
}

Status MetalContextObjectNil() {
    return Status(KRNERR_CONTEXT_ERR, "MetalContext context_object is nil");
}

}  // namespace

MetalContext::MetalContext() : context_object_(KRNMMetalContextImpl::create()) {
    context_object_->setContext(this);
}

// The object may outlive this context or belong to another one by now, so the back pointer is
// cleared only if it still names this context.
MetalContext::~MetalContext() {
    if (context_object_ && context_object_->context() == this) {
        context_object_->setContext(nullptr);
    }
}

Status MetalContext::LoadLibrary(std::vector<std::string> path) {
    if (path.empty()) {
        return Status(KRNERR_DEVICE_LIBRARY, "library path is empty");
    }
    if (!context_object_) {
        return MetalContextObjectNil();
    }
    // Only the first path is used.
    return context_object_->loadLibrary(path[0]);
}

Status MetalContext::GetCommandQueue(void** command_queue) {
    if (!context_object_) {
        return MetalContextNil();
    }
    // A null argument is accepted and nothing is written. The caller gets a raw pointer without
    // ownership.
    if (command_queue) {
        *command_queue = context_object_->commandQueue().get();
    }
    return Status();
}

Status MetalContext::ShareCommandQueue(Context* context) {
    if (!context_object_) {
        return MetalContextNil();
    }
    // A null context also fails this cast and gets the same status.
    auto* other = dynamic_cast<MetalContext*>(context);
    if (!other) {
        return Status(KRNERR_DEVICE_LIBRARY, "inpute context is not metal context");
    }
    if (!other->context_object_) {
        return MetalContextNil();
    }
    // Must precede the detaching below, which would otherwise clear the back pointer of an object
    // that stays in use.
    if (other == this) {
        return Status();
    }
    if (context_object_->context() == this) {
        context_object_->setContext(nullptr);
    }
    context_object_ = other->context_object_;
    return Status();
}

Status MetalContext::OnInstanceForwardBegin() {
    Context::OnInstanceForwardBegin();
    if (!context_object_) {
        return MetalContextObjectNil();
    }
    return context_object_->onInstanceForwardBegin();
}

Status MetalContext::OnInstanceForwardEnd() {
    if (!context_object_) {
        return MetalContextObjectNil();
    }
    return context_object_->onInstanceForwardEnd();
}

Status MetalContext::Synchronize() {
    if (!context_object_) {
        return Status(KRNERR_COMMAND_QUEUE, "metal context is nil");
    }
    return context_object_->waitUntilCompleted(nullptr);
}

Status MetalContext::SetCommandBufferCommitDepth(int depth) {
    if (!context_object_) {
        return MetalContextNil();
    }
    // Zero and negative depths select the default of 32.
    context_object_->setCommandBufferCommitDepth(depth > 0 ? static_cast<uint64_t>(depth) : kMetalDefaultCommitDepth);
    return Status();
}

Status MetalContext::GetCommandBufferCommitDepth(int* depth) {
    if (!context_object_) {
        return MetalContextNil();
    }
    if (depth) {
        // Stored depths beyond the int range are reported as INT_MAX.
        const uint64_t stored = context_object_->commandBufferCommitDepth();
        *depth = stored > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(stored);
    }
    return Status();
}

std::shared_ptr<KRNMMetalContextImpl> MetalContext::getMetalContextImpl() {
    return context_object_;
}

}  // namespace krni
