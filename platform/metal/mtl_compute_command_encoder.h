#ifndef PLATFORM_METAL_MTL_COMPUTE_COMMAND_ENCODER_H_
#define PLATFORM_METAL_MTL_COMPUTE_COMMAND_ENCODER_H_

// Stand-in compute encoder of one command buffer. Bindings, label and
// pipeline persist from one dispatch to the next; each dispatchThreadgroups
// hands the buffer a snapshot (and the recorder one, when it is on). A call
// after endEncoding fails the buffer's commit, as the platform would trap.

#include <memory>
#include <string>

#include "platform/metal/mtl_standin_dispatch.h"
#include "platform/metal/mtl_types.h"

class MTLBuffer;
class MTLCommandBuffer;
class MTLComputePipelineState;
class MTLTexture;

class MTLComputeCommandEncoder {
public:
    explicit MTLComputeCommandEncoder(std::shared_ptr<MTLCommandBuffer> command_buffer);
    ~MTLComputeCommandEncoder();

    const std::string& label() const { return state_.label; }
    void setLabel(const std::string& label);
    void setComputePipelineState(std::shared_ptr<MTLComputePipelineState> state);
    // A null buffer clears the index.
    void setBuffer(std::shared_ptr<MTLBuffer> buffer, NSUInteger offset, NSUInteger index);
    // Copies the bytes now.
    void setBytes(const void* bytes, NSUInteger length, NSUInteger index);
    // A null texture clears the index (textures have their own indices).
    void setTexture(std::shared_ptr<MTLTexture> texture, NSUInteger index);
    void setThreadgroupMemoryLength(NSUInteger length, NSUInteger index);
    // Counts are checked when the buffer runs, not here.
    void dispatchThreadgroups(MTLSize threadgroupsPerGrid, MTLSize threadsPerThreadgroup);
    void endEncoding();

private:
    bool Usable(const char* call);

    std::shared_ptr<MTLCommandBuffer> command_buffer_;
    mtl_standin::Dispatch state_;
    bool ended_ = false;
};

#endif  // PLATFORM_METAL_MTL_COMPUTE_COMMAND_ENCODER_H_
