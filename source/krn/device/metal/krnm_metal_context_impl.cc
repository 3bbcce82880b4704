/*
 * Batches compute work on one Metal command queue. A caller takes an encoder on the current
 * command buffer, load sets a kernel's pipeline on it and reports the pipeline's limits, and a
 * dispatch turns those limits into a threadgroup size and whole group counts. The caller must end
 * its encoder before the buffer is committed. A commit that goes through moves the buffer to
 * waiting_ and takes a fresh one; waitUntilCompleted then blocks on waiting_ and returns the first
 * failure, including one saved in dropped_error_.
 */
#include "krn/device/metal/krnm_metal_context_impl.h"

#include <cstddef>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_command_queue_impl.h"
#include "krn/device/metal/krn_metal_device_impl.h"
#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_command_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_library.h"

// Error lines named after the method, as the platform's convention writes it.
#define KRNM_LOGE(method, format, ...) \
    ::krni::LogLine(stderr, 'E', KRN_LOG_TAG, method, __FILE__, __LINE__, format, ##__VA_ARGS__)

namespace {

// Also replaces a requested depth of 0, which commit could not use as a divisor.
constexpr uint64_t kDefaultCommitDepth = 32;

// The label of the encoder whose work failed, as a command buffer's error
// gives it; "" where it gives none.
std::string FaultedEncoderLabel(const NSError& error) {
    const nlohmann::json& info = error.userInfo();
    auto encoders = info.find(MTLCommandBufferEncoderInfoErrorKey);
    if (encoders == info.end() || !encoders->is_array()) {
        return "";
    }
    // The first faulted encoder wins. Entries of an unexpected shape are skipped, so a malformed
    // report only costs the layer name.
    for (const nlohmann::json& encoder : *encoders) {
        if (!encoder.is_object()) {
            continue;
        }
        auto state = encoder.find("errorState");
        auto label = encoder.find("label");
        // The types are tested before get, which throws on a mismatch.
        if (state != encoder.end() && state->is_number_integer() &&
            state->get<int64_t>() == MTLCommandEncoderErrorStateFaulted && label != encoder.end() &&
            label->is_string()) {
            return label->get<std::string>();
        }
    }
    return "";
}

// A failed command buffer: 0x5000 "metal command buffer failed", led by the
// layer whose work failed ("layer <name>: ...", the label its acc gives its
// encoders) with the reason, where the error names that encoder.
krni::Status CommandBufferFailure(const NSError* error) {
    const std::string label = error ? FaultedEncoderLabel(*error) : "";
    if (label.empty()) {
        return krni::Status(krni::KRNERR_COMMAND_QUEUE, "metal command buffer failed");
    }
    // `error` is not null here, because a label can only have come from it.
    return krni::Status(krni::KRNERR_COMMAND_QUEUE,
                        "layer " + label + ": metal command buffer failed: " + error->localizedDescription());
}

// Trailing zero bits (0 for 0), and the base-2 logarithm rounded up (0 for 0 and 1).
uint64_t TrailingZeros(uint64_t x) {
    // The builtin is undefined for 0, hence the separate case. Example: 12 is binary 1100 and
    // gives 2.
    return x == 0 ? 0 : static_cast<uint64_t>(__builtin_ctzll(x));
}

uint64_t CeilLog2(uint64_t x) {
    // Subtracting 1 lets exact powers map to themselves: 8 becomes 7, with 61 leading zeros, and
    // gives 3, while 9 becomes 8, with 60, and gives 4. Values up to 1 are split off because the
    // builtin is undefined for 0.
    return x <= 1 ? 0 : 64 - static_cast<uint64_t>(__builtin_clzll(x - 1));
}

uint64_t Pow2(uint64_t exponent) {
    return uint64_t(1) << exponent;
}

bool HasZero(const MTLSize& size) {
    return size.width == 0 || size.height == 0 || size.depth == 0;
}

// Whole groups covering the threads, without the sum that could wrap.
uint64_t GroupsFor(uint64_t threads, uint64_t group) {
    // `group` must not be 0. Example: 10 threads in groups of 4 give 2 + 1 = 3 groups.
    return threads / group + (threads % group != 0 ? 1 : 0);
}

krni::Status NilEncoder() {
    return krni::Status(krni::KRNERR_CONTEXT_ERR, "KRNMMetalContextImpl encoder is nil");
}

}  // namespace

std::shared_ptr<KRNMMetalContextImpl> KRNMMetalContextImpl::create() {
    auto object = std::make_shared<KRNMMetalContextImpl>(Key());
    // Runs after make_shared and not in the constructor, because weak_from_this yields an empty
    // pointer until a shared_ptr owns the object.
    object->init();
    return object;
}

KRNMMetalContextImpl::KRNMMetalContextImpl(Key) {}

KRNMMetalContextImpl::~KRNMMetalContextImpl() = default;

void KRNMMetalContextImpl::init() {
    device_ = KRNMetalDeviceImpl::sharedDevice();
    // Without a device the wrapper holds a null queue. command_queue_ itself is set either way, so
    // later code calls it without a null test.
    command_queue_ = std::make_shared<KRNMetalCommandQueueImpl>(device_ ? device_->newCommandQueue() : nullptr);
    command_queue_->setMetalContextImpl(weak_from_this());
    command_buffer_ = command_queue_->commandBuffer();
    commit_count_ = 0;
    commit_depth_ = kDefaultCommitDepth;
}

void KRNMMetalContextImpl::setLibrary(std::shared_ptr<MTLLibrary> library) {
    library_ = std::move(library);
}

void KRNMMetalContextImpl::setCommandBuffer(std::shared_ptr<MTLCommandBuffer> buffer) {
    command_buffer_ = std::move(buffer);
}

void KRNMMetalContextImpl::setCommandBufferCommitDepth(uint64_t depth) {
    commit_depth_ = depth == 0 ? kDefaultCommitDepth : depth;
}

krni::Status KRNMMetalContextImpl::onInstanceForwardBegin() {
    commit_count_ = 0;
    // Relies on the order of the platform's status values: committed, scheduled, completed and
    // error all compare as at least committed, and none of these buffers accepts new encoders.
    if (!command_buffer_ || command_buffer_->status() >= MTLCommandBufferStatusCommitted) {
        command_buffer_ = command_queue_->commandBuffer();
        if (command_buffer_) {
            // Reserves the buffer's place in the queue's execution order before it is committed.
            command_buffer_->enqueue();
        }
    }
    return krni::Status();
}

krni::Status KRNMMetalContextImpl::onInstanceForwardEnd() {
    // Forced, so that a batch with fewer requests than the commit depth is also sent and a later
    // waitUntilCompleted covers the whole pass.
    commit(true);
    return krni::Status();
}

krni::Status KRNMMetalContextImpl::onCommandBufferScheduled(const std::shared_ptr<MTLCommandBuffer>& buffer) {
    return krni::Status();
}

krni::Status KRNMMetalContextImpl::onCommandBufferCompletedFor(const std::shared_ptr<MTLCommandBuffer>& buffer) {
    return krni::Status();
}

std::shared_ptr<MTLComputeCommandEncoder> KRNMMetalContextImpl::encoder() {
    if (!command_buffer_) {
        KRNM_LOGE("-[KRNMMetalContextImpl encoder]", "Error: _commandBuffer in KRNMMetalContextImpl is nil\n");
        return nullptr;
    }
    return command_buffer_->computeCommandEncoder();
}

krni::Status KRNMMetalContextImpl::loadLibrary(const std::string& path) {
    // library_ is replaced only after the load has succeeded, which is why the result goes to a
    // local first.
    std::shared_ptr<MTLLibrary> library = device_ ? device_->newLibraryWithFile(path, nullptr) : nullptr;
    if (!library) {
        return krni::Status(krni::KRNERR_DEVICE_LIBRARY, "library load failed");
    }
    library_ = std::move(library);
    return krni::Status();
}

std::shared_ptr<MTLFunction> KRNMMetalContextImpl::functionWithName(const std::string& name) {
    if (!library_ || name.empty()) {
        return nullptr;
    }
    return library_->newFunctionWithName(name);
}

std::shared_ptr<MTLComputePipelineState> KRNMMetalContextImpl::pipelineWithName(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    auto cached = pipeline_caches_.find(name);
    if (cached != pipeline_caches_.end()) {
        return cached->second;
    }
    std::shared_ptr<MTLFunction> function = functionWithName(name);
    if (!function) {
        return nullptr;
    }
    std::shared_ptr<NSError> error;
    std::shared_ptr<MTLComputePipelineState> pipeline = device_->newComputePipelineStateWithFunction(function, &error);
    // The error is only logged; whether a pipeline came back decides what is cached and returned.
    if (error) {
        KRNM_LOGE("-[KRNMMetalContextImpl pipelineWithName:]", "Error: create pipeline error: %s\n",
                  error->localizedDescription().c_str());
    }
    if (pipeline) {
        pipeline_caches_[name] = pipeline;
    }
    return pipeline;
}

krni::Status KRNMMetalContextImpl::load(const std::string& name,
                                        const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                        MetalBandwidth* bandwidth) {
    // The kernel is looked up before the encoder is tested, so an unknown name with a null encoder
    // reports the missing pipeline.
    std::shared_ptr<MTLComputePipelineState> pipeline = pipelineWithName(name);
    if (!pipeline) {
        KRNM_LOGE("-[KRNMMetalContextImpl load:encoder:bandwidth:]", "Error: pipelineWithName nil: %s\n",
                  name.c_str());
        return krni::Status(krni::KRNERR_COMMAND_QUEUE, "Error: pipelineWithName return nil");
    }
    if (!encoder) {
        return NilEncoder();
    }
    encoder->setComputePipelineState(pipeline);
    if (bandwidth) {
        bandwidth->thread_execution_width = pipeline->threadExecutionWidth();
        bandwidth->max_threads_per_group = pipeline->maxTotalThreadsPerThreadgroup();
        // Written on each load, so a caller that wants the depth rounded up must set the flag
        // after load and before the dispatch.
        bandwidth->round_up_depth = false;
    }
    return krni::Status();
}

MTLSize KRNMMetalContextImpl::threadsPerGroupWithThreads(MTLSize threads, MetalBandwidth bandwidth) const {
    const uint64_t width = bandwidth.thread_execution_width;
    // For a power of two this is its exponent: width 32 gives t = 5. A width of 0 gives t = 0,
    // takes the first branch and returns a zero extent, which the dispatch refuses unless the grid
    // is empty.
    const uint64_t t = TrailingZeros(width);
    const uint64_t zw = TrailingZeros(threads.width);
    const uint64_t zh = TrailingZeros(threads.height);
    const uint64_t lw = CeilLog2(threads.width);
    const uint64_t lh = CeilLog2(threads.height);
    // Every shift below is by less than t <= 63: each rule is reached only
    // when the exponents it uses are smaller than t.
    if (zw >= t) {
        return MTLSizeMake(width, 1, 1);
    }
    // Narrow grids whose width and height together hold enough factors of two. With t = 5, a 2 x
    // 16 grid has lw = 1, zw = 1 and zh = 4 and gives 2 x 16 x 1, one full group.
    if (t / 2 > lw && zw + zh >= t) {
        return MTLSizeMake(Pow2(zw), width / Pow2(zw), 1);
    }
    // Wide but not evenly divisible. With t = 5, a width of 20 has lw = 5 and gives 32 x 1 x 1,
    // with part of the group past the row's end.
    if (lw >= t) {
        return MTLSizeMake(width, 1, 1);
    }
    // Width and height rounded up fill a group. With t = 5, a 10 x 6 grid has lw = 4 and lh = 3
    // and gives 16 x 2 x 1.
    if (lw + lh >= t) {
        return MTLSizeMake(Pow2(lw), width / Pow2(lw), 1);
    }
    const uint64_t zd = TrailingZeros(threads.depth);
    const uint64_t d = bandwidth.round_up_depth ? CeilLog2(threads.depth) : zd;
    // All three dimensions divide evenly. With t = 5, a 2 x 2 x 8 grid gives 2 x 2 x 8, which is
    // 32 threads.
    if (zw + zh + zd >= t) {
        return MTLSizeMake(Pow2(zw), Pow2(zh), width / Pow2(zw) / Pow2(zh));
    }
    if (lw + lh + d >= t) {
        // Caps the depth exponent at what the width leaves, so that the height below cannot become
        // 0. With t = 5, a 3 x 3 x 16 grid has lw = 2 and d = 4; m becomes 3 and the size 4 x 1 x
        // 8. Uncapped, 32 / 4 / 16 would be 0.
        const uint64_t m = d < t - lw ? d : t - lw;
        return MTLSizeMake(Pow2(lw), width / Pow2(lw) / Pow2(m), Pow2(m));
    }
    // Too small to fill a group: width and height are covered whole. A 1 x 1 x 6 grid at t = 5
    // gets depth 2, the largest power of two that divides 6, or 8 when rounding up.
    return MTLSizeMake(threads.width, threads.height, Pow2(d));
}

krni::Status KRNMMetalContextImpl::dispatchEncoderThreadsThreadsPerGroupBandwidth(
    const std::shared_ptr<MTLComputeCommandEncoder>& encoder, MTLSize threads, MTLSize threads_per_group,
    MetalBandwidth bandwidth) {
    if (!encoder) {
        return NilEncoder();
    }
    // A grid of no thread is the work of a blob of no element: there is
    // nothing to run, and the platform refuses to dispatch it.
    if (HasZero(threads)) {
        return krni::Status();
    }
    const uint64_t max_threads = bandwidth.max_threads_per_group;
    // Tested after the empty grid, so an empty grid succeeds whatever the group size. Past this
    // point no extent and no maximum is 0, which the halving and the divisions below need.
    if (HasZero(threads_per_group) || max_threads == 0) {
        KRNM_LOGE("-[KRNMMetalContextImpl dispatchEncoder:threads:threadsPerGroup:bandwidth:]",
                  "Error: dispatch error %td %td %td / %td %td %td\n", static_cast<ptrdiff_t>(threads.width),
                  static_cast<ptrdiff_t>(threads.height), static_cast<ptrdiff_t>(threads.depth),
                  static_cast<ptrdiff_t>(threads_per_group.width), static_cast<ptrdiff_t>(threads_per_group.height),
                  static_cast<ptrdiff_t>(threads_per_group.depth));
        return krni::Status(krni::KRNERR_COMMAND_QUEUE, "dispatch threads or threadsPerGroup is invalid");
    }
    // Clipped per dimension, then halved until the whole group fits: a
    // threadgroup above the pipeline's maximum does not run on the platform.
    uint64_t group[3] = {threads_per_group.width, threads_per_group.height, threads_per_group.depth};
    for (uint64_t& extent : group) {
        extent = extent < max_threads ? extent : max_threads;
    }
    // A product that overflows 64 bits counts as not fitting, so a wrapped value cannot pass for a
    // small one.
    auto fits = [&] {
        uint64_t product = 0;
        return !__builtin_mul_overflow(group[0], group[1], &product) &&
               !__builtin_mul_overflow(product, group[2], &product) && product <= max_threads;
    };
    // Ends because a group that does not fit has a largest extent of at least 2, which halving
    // makes smaller but never 0. Example with a maximum of 512: 32 x 32 x 4 becomes 16 x 32 x 4,
    // then 16 x 16 x 4, then 8 x 16 x 4, which is exactly 512.
    while (!fits()) {
        int largest = 0;
        for (int i = 1; i < 3; ++i) {
            if (group[i] > group[largest]) {
                largest = i;
            }
        }
        group[largest] = (group[largest] + 1) / 2;
    }
    const MTLSize size = MTLSizeMake(group[0], group[1], group[2]);
    // Whole groups may run threads past the grid: 100 threads in groups of 32 become 4 groups, or
    // 128 threads. Kernels have to cope with positions outside the grid.
    const MTLSize groups = MTLSizeMake(GroupsFor(threads.width, size.width), GroupsFor(threads.height, size.height),
                                       GroupsFor(threads.depth, size.depth));
    encoder->dispatchThreadgroups(groups, size);
    return krni::Status();
}

krni::Status KRNMMetalContextImpl::dispatchEncoder(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                   MTLSize threads, MetalBandwidth bandwidth) {
    return dispatchEncoderThreadsThreadsPerGroupBandwidth(encoder, threads,
                                                          threadsPerGroupWithThreads(threads, bandwidth), bandwidth);
}

krni::Status KRNMMetalContextImpl::dispatchEncoderThreadsPerGroupGroupsBandwidth(
    const std::shared_ptr<MTLComputeCommandEncoder>& encoder, MTLSize threads_per_group, MTLSize groups,
    MetalBandwidth bandwidth) {
    MTLSize threads;
    if (__builtin_mul_overflow(threads_per_group.width, groups.width, &threads.width) ||
        __builtin_mul_overflow(threads_per_group.height, groups.height, &threads.height) ||
        __builtin_mul_overflow(threads_per_group.depth, groups.depth, &threads.depth)) {
        // A grid past 2^64 threads cannot be dispatched: refused as invalid.
        KRNM_LOGE("-[KRNMMetalContextImpl dispatchEncoder:threadsPerGroup:groups:bandwidth:]",
                  "Error: dispatch of more than 2^64 threads\n");
        return krni::Status(krni::KRNERR_COMMAND_QUEUE, "dispatch threads or threadsPerGroup is invalid");
    }
    // The group count is derived again from the grid, so it can differ from the one passed in: 4
    // groups of 64 with a maximum of 32 run as 8 groups of 32.
    return dispatchEncoderThreadsThreadsPerGroupBandwidth(encoder, threads, threads_per_group, bandwidth);
}

void KRNMMetalContextImpl::commit() {
    commit(false);
}

void KRNMMetalContextImpl::commit(bool force) {
    // With depth 32, requests 1 to 31 return early and the 32nd commits. An unforced commit leaves
    // the count running, so the next one falls on request 64.
    commit_count_ += 1;
    if (force) {
        commit_count_ = 0;
    } else if (commit_count_ % commit_depth_ != 0) {
        return;
    }
    if (!command_buffer_ || command_buffer_->status() >= MTLCommandBufferStatusCommitted) {
        return;
    }
    command_buffer_->commit();
    // Buffers of one queue complete in order: only the last one is waited
    // for. A failure among the dropped ones is kept for the next wait.
    for (const auto& dropped : waiting_) {
        if (!dropped_error_ && dropped->status() == MTLCommandBufferStatusError) {
            dropped_error_ = dropped->error();
        }
    }
    waiting_.assign(1, command_buffer_);
    // Taken at once, so that the current buffer is never the one just committed. It can be null
    // when the wrapper holds no queue.
    command_buffer_ = command_queue_->commandBuffer();
}

krni::Status KRNMMetalContextImpl::waitUntilCompleted(std::shared_ptr<krni::ProfilingData> profiling) {
    std::vector<std::shared_ptr<MTLCommandBuffer>> taken;
    // Emptying the list first means a second call does not wait for or report the same buffers
    // again. The buffer still being filled is not in the list; it must be committed before this
    // call to be covered.
    taken.swap(waiting_);
    // The first failure is the one returned.
    krni::Status failure;
    // Handled before the list because the dropped buffer was committed earlier than the one still
    // waiting.
    if (dropped_error_) {
        KRNM_LOGE("-[KRNMMetalContextImpl waitUntilCompleted:]", "Error: %s\n",
                  dropped_error_->localizedDescription().c_str());
        failure = CommandBufferFailure(dropped_error_.get());
        dropped_error_.reset();
    }
    for (const auto& buffer : taken) {
        // Completed and failed buffers have higher status values and need no wait.
        if (buffer->status() <= MTLCommandBufferStatusScheduled) {
            buffer->waitUntilCompleted();
        }
        if (buffer->status() == MTLCommandBufferStatusError) {
            std::shared_ptr<NSError> error = buffer->error();
            KRNM_LOGE("-[KRNMMetalContextImpl waitUntilCompleted:]", "Error: %s\n",
                      error ? error->localizedDescription().c_str() : "command buffer failed");
            if (failure == krni::KRN_OK) {
                failure = CommandBufferFailure(error.get());
            }
        }
    }
    return failure;
}

#undef KRNM_LOGE
