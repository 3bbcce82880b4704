/*
 * Queues compute dispatches and runs them in order inside commit(), on the calling thread, so the
 * final status and any error are set by the time it returns. One encoder may be open at a time,
 * and EncoderEnded() must come before the next encoder or the commit.
 */
#include "platform/metal/mtl_command_buffer.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_standin_hooks.h"

MTLCommandBuffer::MTLCommandBuffer(std::shared_ptr<MTLDevice> device) : device_(std::move(device)) {}

MTLCommandBuffer::~MTLCommandBuffer() = default;

void MTLCommandBuffer::enqueue() {
    if (status_ == MTLCommandBufferStatusNotEnqueued) {
        status_ = MTLCommandBufferStatusEnqueued;
    }
}

void MTLCommandBuffer::commit() {
    // Statuses compare by order, so a repeated commit does nothing, even after completion or an
    // error.
    if (status_ >= MTLCommandBufferStatusCommitted) {
        return;
    }
    status_ = MTLCommandBufferStatusCommitted;
    mtl_standin::CountCommit();
    // A recorded fault takes precedence over an open encoder; either one makes the loop break
    // before its first dispatch.
    std::string failure = fault_;
    if (failure.empty() && encoder_open_) {
        failure = "a compute command encoder was not ended before commit";
    }
    nlohmann::json user_info = nlohmann::json::object();
    for (const mtl_standin::Dispatch& dispatch : dispatches_) {
        if (!failure.empty()) {
            break;
        }
        // Once failure holds text the next pass breaks: if the second of three dispatches fails,
        // the third is not run.
        if (!mtl_standin::RunDispatch(dispatch, &failure)) {
            // The encoder whose work failed, by its label.
            user_info[MTLCommandBufferEncoderInfoErrorKey] = nlohmann::json::array(
                {{{"label", dispatch.label}, {"errorState", MTLCommandEncoderErrorStateFaulted}}});
        }
    }
    // A finished buffer lets go of what it bound.
    dispatches_.clear();
    if (failure.empty()) {
        status_ = MTLCommandBufferStatusCompleted;
    } else {
        status_ = MTLCommandBufferStatusError;
        user_info["NSLocalizedDescription"] = failure;
        error_ = std::make_shared<NSError>(MTLCommandBufferErrorDomain, MTLCommandBufferErrorInternal, user_info);
    }
}

std::shared_ptr<MTLComputeCommandEncoder> MTLCommandBuffer::computeCommandEncoder() {
    if (status_ >= MTLCommandBufferStatusCommitted || encoder_open_) {
        return nullptr;
    }
    encoder_open_ = true;
    mtl_standin::CountEncoder();
    // shared_from_this() requires that a shared_ptr already owns this command buffer.
    return std::make_shared<MTLComputeCommandEncoder>(shared_from_this());
}

void MTLCommandBuffer::Encode(mtl_standin::Dispatch dispatch) {
    if (status_ < MTLCommandBufferStatusCommitted) {
        dispatches_.push_back(std::move(dispatch));
    }
}

void MTLCommandBuffer::EncoderEnded() {
    encoder_open_ = false;
}

void MTLCommandBuffer::EncodingFault(const std::string& message) {
    // The first fault is kept, and later ones are dropped.
    if (fault_.empty() && status_ < MTLCommandBufferStatusCommitted) {
        fault_ = message;
    }
}
