/*
 * Gathers compute state in one Dispatch record and copies that record out at each dispatch, so a
 * later setter call affects only later dispatches. Every setter, the dispatch call and endEncoding
 * first ask Usable, which turns a call after the end into a fault on the command buffer. No kernel
 * runs here: the copy goes to the command buffer through Encode.
 */
#include "platform/metal/mtl_compute_command_encoder.h"

#include <utility>

#include "platform/metal/mtl_command_buffer.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_standin_hooks.h"

MTLComputeCommandEncoder::MTLComputeCommandEncoder(std::shared_ptr<MTLCommandBuffer> command_buffer)
    : command_buffer_(std::move(command_buffer)) {}

MTLComputeCommandEncoder::~MTLComputeCommandEncoder() = default;

bool MTLComputeCommandEncoder::Usable(const char* call) {
    if (ended_) {
        command_buffer_->EncodingFault(std::string(call) + " on a compute command encoder after endEncoding");
        return false;
    }
    return true;
}

void MTLComputeCommandEncoder::setLabel(const std::string& label) {
    if (Usable("setLabel")) {
        state_.label = label;
    }
}

void MTLComputeCommandEncoder::setComputePipelineState(std::shared_ptr<MTLComputePipelineState> state) {
    if (Usable("setComputePipelineState")) {
        // The name is read before the next line moves the pointer away. A null state leaves an
        // empty name and no pipeline.
        state_.kernel = state ? state->functionName() : std::string();
        state_.pipeline = std::move(state);
    }
}

void MTLComputeCommandEncoder::setBuffer(std::shared_ptr<MTLBuffer> buffer, NSUInteger offset, NSUInteger index) {
    if (!Usable("setBuffer")) {
        return;
    }
    if (!buffer) {
        state_.buffers.erase(index);
        return;
    }
    mtl_standin::Binding& binding = state_.buffers[index];
    binding.buffer = std::move(buffer);
    binding.offset = offset;
    // Drops what an earlier setBytes left at this index, so the binding holds one kind of data.
    binding.bytes.clear();
}

void MTLComputeCommandEncoder::setBytes(const void* bytes, NSUInteger length, NSUInteger index) {
    if (!Usable("setBytes")) {
        return;
    }
    if (!bytes && length > 0) {
        command_buffer_->EncodingFault("setBytes with null bytes");
        return;
    }
    mtl_standin::Binding& binding = state_.buffers[index];
    // Binding::Data prefers a buffer to inline bytes, so an old buffer left here would hide the
    // new bytes.
    binding.buffer.reset();
    binding.offset = 0;
    const auto* first = static_cast<const unsigned char*>(bytes);
    // Null bytes with length 0 give an empty range: the index stays bound, with no data, whereas a
    // null buffer in setBuffer removes it.
    binding.bytes.assign(first, first + length);
}

void MTLComputeCommandEncoder::setTexture(std::shared_ptr<MTLTexture> texture, NSUInteger index) {
    if (!Usable("setTexture")) {
        return;
    }
    if (!texture) {
        state_.textures.erase(index);
    } else {
        state_.textures[index] = std::move(texture);
    }
}

void MTLComputeCommandEncoder::setThreadgroupMemoryLength(NSUInteger length, NSUInteger index) {
    if (Usable("setThreadgroupMemoryLength")) {
        state_.threadgroup_memory[index] = length;
    }
}

void MTLComputeCommandEncoder::dispatchThreadgroups(MTLSize threadgroupsPerGrid, MTLSize threadsPerThreadgroup) {
    if (!Usable("dispatchThreadgroups")) {
        return;
    }
    // The counts are set on the copy alone; state_ keeps its bindings for the next dispatch.
    mtl_standin::Dispatch dispatch = state_;
    dispatch.groups = threadgroupsPerGrid;
    dispatch.group_size = threadsPerThreadgroup;
    if (mtl_standin::Recording()) {
        // Has to come before the move below, which empties the local copy.
        mtl_standin::Record(dispatch);
    }
    command_buffer_->Encode(std::move(dispatch));
}

void MTLComputeCommandEncoder::endEncoding() {
    if (Usable("endEncoding")) {
        // Once this is set a second endEncoding stops in Usable, so the buffer hears of the end
        // once.
        ended_ = true;
        command_buffer_->EncoderEnded();
    }
}
