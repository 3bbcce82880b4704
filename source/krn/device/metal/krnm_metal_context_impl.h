#ifndef KRN_DEVICE_METAL_KRNM_METAL_CONTEXT_IMPL_H_
#define KRN_DEVICE_METAL_KRNM_METAL_CONTEXT_IMPL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/status.h"
#include "platform/foundation/ns_object.h"
#include "platform/metal/mtl_types.h"

class KRNMetalCommandQueueImpl;
class MTLCommandBuffer;
class MTLComputeCommandEncoder;
class MTLComputePipelineState;
class MTLDevice;
class MTLFunction;
class MTLLibrary;
class NSError;

namespace krni {
class MetalContext;
struct ProfilingData;
}  // namespace krni

// What loading a kernel hands to the dispatch that follows: the pipeline's
// thread execution width and maximum threads per threadgroup, and whether the
// depth of a grid is rounded up (rather than down) to a power of two when a
// threadgroup size is derived.
struct MetalBandwidth {
    uint64_t thread_execution_width = 0;
    uint64_t max_threads_per_group = 0;
    bool round_up_depth = false;
};
using MetalPipelineBandwidth = MetalBandwidth;

// The GPU side of a Metal context, shared by the contexts of instances that
// share a command queue: device, shader library, command queue, the command
// buffer being filled, pipelines by kernel name, and the committed buffers
// still to be waited for. Commits are batched: a buffer is committed at every
// commit-depth-th request and when a forward pass ends. One thread at a time;
// no locks. Log lines carry the method names of the platform's convention.
class KRNMMetalContextImpl : public NSObject, public std::enable_shared_from_this<KRNMMetalContextImpl> {
    struct Key {
        explicit Key() = default;
    };

public:
    // A context object with a command queue, one fresh command buffer, no
    // library and commit depth 32.
    static std::shared_ptr<KRNMMetalContextImpl> create();
    explicit KRNMMetalContextImpl(Key);
    ~KRNMMetalContextImpl() override;

    // Commit requests since the last forced commit or forward start.
    uint64_t commitCount() const { return commit_count_; }
    void setCommitCount(uint64_t count) { commit_count_ = count; }
    // The context that made this object, not owned; cleared by that
    // context's destructor. Contexts sharing the object leave it unchanged.
    krni::MetalContext* context() const { return context_; }
    void setContext(krni::MetalContext* context) { context_ = context; }
    std::shared_ptr<MTLDevice> device() const { return device_; }
    std::shared_ptr<MTLLibrary> library() const { return library_; }
    void setLibrary(std::shared_ptr<MTLLibrary> library);
    std::shared_ptr<KRNMetalCommandQueueImpl> commandQueue() const { return command_queue_; }
    // The buffer being filled: never one that was committed.
    std::shared_ptr<MTLCommandBuffer> commandBuffer() const { return command_buffer_; }
    void setCommandBuffer(std::shared_ptr<MTLCommandBuffer> buffer);
    uint64_t commandBufferCommitDepth() const { return commit_depth_; }
    // 0 becomes 32, as SetCommandBufferCommitDepth does.
    void setCommandBufferCommitDepth(uint64_t depth);
    const std::map<std::string, std::shared_ptr<MTLComputePipelineState>>& pipeLineCaches() const {
        return pipeline_caches_;
    }
    const std::vector<std::shared_ptr<MTLCommandBuffer>>& waitingCommandBufferes() const { return waiting_; }

    // Resets the commit count and, when the current buffer was committed or
    // is missing, takes and enqueues a fresh one. OK.
    krni::Status onInstanceForwardBegin();
    // A forced commit. OK.
    krni::Status onInstanceForwardEnd();
    // Do nothing; OK.
    krni::Status onCommandBufferScheduled(const std::shared_ptr<MTLCommandBuffer>& buffer);
    krni::Status onCommandBufferCompletedFor(const std::shared_ptr<MTLCommandBuffer>& buffer);

    // A new compute encoder of the current buffer; null without a buffer
    // (logged) or while an earlier encoder is not ended.
    std::shared_ptr<MTLComputeCommandEncoder> encoder();
    // Makes the file's library current. 0x9001 "library load failed" when it
    // cannot be read; the previous library stays.
    krni::Status loadLibrary(const std::string& path);
    // Sets the kernel's pipeline on the encoder and fills the bandwidth (when
    // given). 0x5000 "Error: pipelineWithName return nil" when there is no
    // such kernel; 0x5004 "KRNMMetalContextImpl encoder is nil".
    krni::Status load(const std::string& name, const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                      MetalBandwidth* bandwidth);
    // Cached, or built from the library's function and cached. Null for an
    // empty name or a name without a function (not cached, so asked again
    // next time) or when the build reports an error (logged).
    std::shared_ptr<MTLComputePipelineState> pipelineWithName(const std::string& name);
    // The library's function of the name; null without a library.
    std::shared_ptr<MTLFunction> functionWithName(const std::string& name);

    // The three dispatches. A grid of no thread (the work of a blob of no
    // element; in the explicit form, groups of no thread) dispatches nothing
    // and succeeds; a zero threadgroup extent for a grid of threads, a
    // pipeline maximum of 0 or a grid past 2^64 threads fails with 0x5000
    // "dispatch threads or threadsPerGroup is invalid" and dispatches
    // nothing; a null encoder gives 0x5004. Each threadgroup
    // extent is clipped to the maximum, then the largest (the first of equal
    // ones) is halved, rounding up, until the group's thread count fits; the
    // group counts are whole groups covering the grid, in 64-bit unsigned.
    // Grid with a derived threadgroup size:
    krni::Status dispatchEncoder(const std::shared_ptr<MTLComputeCommandEncoder>& encoder, MTLSize threads,
                                 MetalBandwidth bandwidth);
    // Threadgroup size and group counts (the grid is their product):
    krni::Status dispatchEncoderThreadsPerGroupGroupsBandwidth(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                               MTLSize threads_per_group, MTLSize groups,
                                                               MetalBandwidth bandwidth);
    // Grid and threadgroup size:
    krni::Status dispatchEncoderThreadsThreadsPerGroupBandwidth(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                                MTLSize threads, MTLSize threads_per_group,
                                                                MetalBandwidth bandwidth);
    // A threadgroup size of thread_execution_width threads where the grid's
    // power-of-two factors allow, else one that covers small grids whole.
    MTLSize threadsPerGroupWithThreads(MTLSize threads, MetalBandwidth bandwidth) const;

    // commit(false).
    void commit();
    // Counts one request; commits the current buffer at every depth-th
    // request, or now when forced (the count restarts at 0). The committed
    // buffer becomes the only waiting one and a fresh buffer is taken.
    void commit(bool force);
    // Waits for the waiting buffers and forgets them. 0x5000 "metal command
    // buffer failed" (each failure logged) when one of them failed, or one
    // that a later commit dropped from the list before it was waited for;
    // where the first failure's error names the encoder whose work failed,
    // "layer <its label>: metal command buffer failed: <reason>". The
    // profiling record is not used.
    krni::Status waitUntilCompleted(std::shared_ptr<krni::ProfilingData> profiling);

private:
    void init();

    uint64_t commit_count_ = 0;
    krni::MetalContext* context_ = nullptr;
    std::shared_ptr<MTLDevice> device_;
    std::shared_ptr<MTLLibrary> library_;
    std::shared_ptr<KRNMetalCommandQueueImpl> command_queue_;
    std::shared_ptr<MTLCommandBuffer> command_buffer_;
    uint64_t commit_depth_ = 32;
    std::map<std::string, std::shared_ptr<MTLComputePipelineState>> pipeline_caches_;
    std::vector<std::shared_ptr<MTLCommandBuffer>> waiting_;
    // The first error of a failed buffer that left the waiting list unwaited.
    std::shared_ptr<NSError> dropped_error_;
};

#endif  // KRN_DEVICE_METAL_KRNM_METAL_CONTEXT_IMPL_H_
