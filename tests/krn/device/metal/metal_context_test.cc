/*
 * Exercises a Metal context through its public calls and through the shared implementation object
 * behind it, which holds the command buffer, the pipeline cache and the commit count. Work follows
 * one path: a kernel is loaded onto an encoder, a grid is dispatched, the encoder is ended, the
 * buffer is committed, and Synchronize waits for it and reports failure. Recorders count the
 * commits, pipeline builds and dispatches that reach the Metal layer, and captured stderr shows
 * the logged errors. The later tests cover what two contexts share and which back pointers outlive
 * their targets.
 */
#include "krn/device/metal/metal_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/device/arm/arm_context.h"
#include "krn/device/metal/krn_metal_command_queue_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "platform/metal/mtl_command_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_test_kernels.h"
#include "support/scratch_dir.h"

namespace krni {
namespace {

using Encoder = std::shared_ptr<MTLComputeCommandEncoder>;

// Gives each test its own context with the test kernel library already loaded. Members are
// destroyed in reverse order, so object_ lets go first and dir_ outlives the context that loaded a
// library from it.
class MetalContextTest : public testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so tests can use object_ without
    // checking it for null. The library has to be written before LoadLibrary can be given its
    // path.
    void SetUp() override {
        library_path_ = nimbo_test::WriteMetalTestLibrary(dir_);
        ASSERT_EQ(context_.LoadLibrary({library_path_}), KRN_OK);
        object_ = context_.getMetalContextImpl();
        ASSERT_NE(object_, nullptr);
    }

    // An encoder with the kernel loaded; the bandwidth it reported.
    Encoder Loaded(const std::string& kernel, MetalBandwidth* bandwidth) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. The caller must end the returned encoder before asking for another, since the
        // current buffer hands out one at a time.
        Encoder encoder = object_->encoder();
        EXPECT_NE(encoder, nullptr);
        EXPECT_EQ(object_->load(kernel, encoder, bandwidth), KRN_OK);
        return encoder;
    }

    nimbo_test::ScratchDir dir_;
    std::string library_path_;
    MetalContext context_;
    std::shared_ptr<KRNMMetalContextImpl> object_;
};

MTLSize Grid(NSUInteger w, NSUInteger h, NSUInteger d) {
    return MTLSizeMake(w, h, d);
}

// Failures are reported at the lines below and not at the caller, so the text in what is the way
// to tell which grid was wrong.
void ExpectGrid(const MTLSize& size, NSUInteger w, NSUInteger h, NSUInteger d, const std::string& what) {
    EXPECT_EQ(size.width, w) << what;
    EXPECT_EQ(size.height, h) << what;
    EXPECT_EQ(size.depth, d) << what;
}

// The execution width is a budget that width uses first, then height, then depth. With 32, a 7x7x3
// grid takes width 8, leaving 32 / 8 = 4 for height and 1 for depth. A group side may therefore
// exceed the grid's own side, as 8 does over 7.
TEST_F(MetalContextTest, ThreadgroupSizesFollowTheGridsPowersOfTwo) {
    struct Case {
        MTLSize grid;
        MTLSize group;
        bool round_up_depth;
    };
    // No group here holds more than 32 threads, the execution width passed below. 64x4 fills it
    // with width alone, 2x16 needs both sides, and 2x2x16 has its depth cut to 32 / (2 * 2) = 8.
    const Case cases[] = {
        {Grid(64, 4, 1), Grid(32, 1, 1), false}, {Grid(2, 16, 1), Grid(2, 16, 1), false},
        {Grid(7, 7, 3), Grid(8, 4, 1), false},   {Grid(4, 8, 1), Grid(4, 8, 1), false},
        {Grid(2, 2, 16), Grid(2, 2, 8), false},  {Grid(3, 3, 3), Grid(3, 3, 1), false},
        {Grid(63, 2, 1), Grid(32, 1, 1), false}, {Grid(1, 1, 1), Grid(1, 1, 1), false},
        // Depth by its rounded-up logarithm: 3 counts as 4.
        {Grid(1, 1, 3), Grid(1, 1, 4), true},    {Grid(2, 2, 3), Grid(2, 2, 4), true},
    };
    for (const Case& c : cases) {
        MetalBandwidth bandwidth{32, 1024, c.round_up_depth};
        const std::string what = std::to_string(c.grid.width) + "x" + std::to_string(c.grid.height) + "x" +
                                 std::to_string(c.grid.depth);
        ExpectGrid(object_->threadsPerGroupWithThreads(c.grid, bandwidth), c.group.width, c.group.height,
                   c.group.depth, what);
    }
    // A width of 0 (no pipeline) gives a group that the dispatch refuses.
    ExpectGrid(object_->threadsPerGroupWithThreads(Grid(8, 8, 1), MetalBandwidth{}), 0, 1, 1, "width 0");
}

TEST_F(MetalContextTest, DispatchesCoverTheGridInGroupsThatFit) {
    // Created ahead of the first dispatch, so the list checked at the end of the test has every
    // one of them in call order.
    mtl_standin::ScopedRecorder recorder;
    MetalBandwidth bandwidth;
    Encoder encoder = Loaded("test_count_threads", &bandwidth);
    EXPECT_EQ(bandwidth.thread_execution_width, 32u);
    EXPECT_EQ(bandwidth.max_threads_per_group, 1024u);
    EXPECT_FALSE(bandwidth.round_up_depth);

    // The group is chosen by the context: 63x2 gets 32x1x1, and the group count rounds up, 63 / 32
    // giving 2, so the last column of groups is partly outside the grid.
    EXPECT_EQ(object_->dispatchEncoder(encoder, Grid(63, 2, 1), bandwidth), KRN_OK);
    EXPECT_EQ(object_->dispatchEncoderThreadsPerGroupGroupsBandwidth(encoder, Grid(8, 8, 1), Grid(2, 3, 1), bandwidth),
              KRN_OK);
    // A maximum of 4: (8, 8, 1) clipped to (4, 4, 1), halved to (2, 2, 1).
    MetalBandwidth small{32, 4, false};
    // Shrinking the group must not lose threads. 2x3 groups of 8x8 cover 16x24 threads, so with
    // 2x2 groups the count grows to 16 / 2 = 8 by 24 / 2 = 12.
    EXPECT_EQ(object_->dispatchEncoderThreadsPerGroupGroupsBandwidth(encoder, Grid(8, 8, 1), Grid(2, 3, 1), small),
              KRN_OK);
    // Ties halve the first: (4, 4, 4) under 8 becomes (2, 2, 2).
    EXPECT_EQ(object_->dispatchEncoderThreadsThreadsPerGroupBandwidth(encoder, Grid(9, 4, 4), Grid(4, 4, 4),
                                                                      MetalBandwidth{32, 8, false}),
              KRN_OK);

    // A grid of no thread (a blob of no element) has nothing to run: every
    // form succeeds without dispatching.
    EXPECT_EQ(object_->dispatchEncoder(encoder, Grid(0, 4, 1), bandwidth), KRN_OK);
    EXPECT_EQ(object_->dispatchEncoderThreadsThreadsPerGroupBandwidth(encoder, Grid(4, 0, 1), Grid(4, 1, 1), bandwidth),
              KRN_OK);
    EXPECT_EQ(object_->dispatchEncoderThreadsPerGroupGroupsBandwidth(encoder, Grid(8, 8, 1), Grid(2, 3, 0), bandwidth),
              KRN_OK);

    // Both refusals are logged within one capture. The values 4 4 1 / 0 1 1 searched for below
    // belong to the first, whose group width is 0; the second has a valid group but a maximum of 0
    // threads.
    testing::internal::CaptureStderr();
    const Status zero_group = object_->dispatchEncoderThreadsThreadsPerGroupBandwidth(encoder, Grid(4, 4, 1),
                                                                                       Grid(0, 1, 1), bandwidth);
    const Status no_maximum =
        object_->dispatchEncoderThreadsThreadsPerGroupBandwidth(encoder, Grid(4, 4, 1), Grid(4, 1, 1), MetalBandwidth{});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(zero_group, KRNERR_COMMAND_QUEUE);
    EXPECT_EQ(zero_group.message(), "dispatch threads or threadsPerGroup is invalid");
    EXPECT_EQ(no_maximum.message(), "dispatch threads or threadsPerGroup is invalid");
    EXPECT_NE(log.find("-[KRNMMetalContextImpl dispatchEncoder:threads:threadsPerGroup:bandwidth:]"), std::string::npos);
    EXPECT_NE(log.find("Error: dispatch error 4 4 1 / 0 1 1"), std::string::npos);

    const Status nil = object_->dispatchEncoder(nullptr, Grid(4, 4, 1), bandwidth);
    EXPECT_EQ(nil, KRNERR_CONTEXT_ERR);
    EXPECT_EQ(nil.message(), "KRNMMetalContextImpl encoder is nil");
    encoder->endEncoding();

    const std::vector<mtl_standin::Dispatch> dispatches = recorder.dispatches();
    // Of the calls above, four reach the encoder. The three empty grids, the two refusals and the
    // null encoder must leave no record.
    ASSERT_EQ(dispatches.size(), 4u);
    ExpectGrid(dispatches[0].group_size, 32, 1, 1, "63x2");
    ExpectGrid(dispatches[0].groups, 2, 2, 1, "63x2");
    ExpectGrid(dispatches[1].group_size, 8, 8, 1, "explicit groups");
    ExpectGrid(dispatches[1].groups, 2, 3, 1, "explicit groups");
    ExpectGrid(dispatches[2].group_size, 2, 2, 1, "maximum 4");
    ExpectGrid(dispatches[2].groups, 8, 12, 1, "maximum 4");
    // 4x4x4 is 64 threads, halved to 2x4x4, 2x2x4 and then 2x2x2, which is 8. The 9x4x4 grid then
    // needs 5x2x2 groups, as 9 / 2 rounds up.
    ExpectGrid(dispatches[3].group_size, 2, 2, 2, "maximum 8");
    ExpectGrid(dispatches[3].groups, 5, 2, 2, "maximum 8");
}

// A request to commit is counted, and the buffer is really committed when the count reaches a
// multiple of the depth or when the forward pass ends.
TEST_F(MetalContextTest, CommitsEveryDepthRequestsAndAtForwardEnd) {
    int depth = 0;
    EXPECT_EQ(context_.GetCommandBufferCommitDepth(&depth), KRN_OK);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(context_.GetCommandBufferCommitDepth(nullptr), KRN_OK);

    mtl_standin::ScopedRecorder recorder;
    ASSERT_EQ(context_.OnInstanceForwardBegin(), KRN_OK);
    // Kept so its state can be checked after the context has moved on to later buffers.
    std::shared_ptr<MTLCommandBuffer> first = object_->commandBuffer();
    const struct {
        int requests;
        uint64_t commits;
    } steps[] = {{31, 0}, {1, 1}, {31, 1}, {1, 2}, {5, 2}};
    // The running totals are 31, 32, 63, 64 and 69, so with a depth of 32 commits happen at 32 and
    // 64. The count carries on past a commit instead of starting again.
    for (const auto& step : steps) {
        for (int i = 0; i < step.requests; ++i) {
            object_->commit();
        }
        EXPECT_EQ(recorder.counts().commits, step.commits) << object_->commitCount();
    }
    EXPECT_EQ(first->status(), MTLCommandBufferStatusCompleted);
    EXPECT_EQ(object_->commitCount(), 69u);
    // The second commit dropped the first buffer from the list because it had completed, leaving
    // the second one to wait for.
    ASSERT_EQ(object_->waitingCommandBufferes().size(), 1u);
    EXPECT_NE(object_->waitingCommandBufferes()[0], first);
    // A commit leaves a new current buffer that is not yet enqueued, unlike the one
    // OnInstanceForwardBegin makes below, which is enqueued at once.
    EXPECT_EQ(object_->commandBuffer()->status(), MTLCommandBufferStatusNotEnqueued);

    ASSERT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
    // The 5 requests left after the 64th are flushed here as a third commit, and the count goes
    // back to 0 for the next pass.
    EXPECT_EQ(recorder.counts().commits, 3u);
    EXPECT_EQ(object_->commitCount(), 0u);
    EXPECT_EQ(context_.Synchronize(), KRN_OK);
    EXPECT_TRUE(object_->waitingCommandBufferes().empty());
    // The next pass starts on a fresh enqueued buffer only when needed.
    std::shared_ptr<MTLCommandBuffer> current = object_->commandBuffer();
    ASSERT_EQ(context_.OnInstanceForwardBegin(), KRN_OK);
    EXPECT_EQ(object_->commandBuffer(), current);
    object_->setCommandBuffer(nullptr);
    ASSERT_EQ(context_.OnInstanceForwardBegin(), KRN_OK);
    ASSERT_NE(object_->commandBuffer(), nullptr);
    EXPECT_EQ(object_->commandBuffer()->status(), MTLCommandBufferStatusEnqueued);

    // A depth below 1 is accepted without an error, yet the depth still reads back as 32.
    for (int set : {0, -5}) {
        EXPECT_EQ(context_.SetCommandBufferCommitDepth(set), KRN_OK);
        EXPECT_EQ(context_.GetCommandBufferCommitDepth(&depth), KRN_OK);
        EXPECT_EQ(depth, 32) << set;
    }
    ASSERT_EQ(context_.SetCommandBufferCommitDepth(1), KRN_OK);
    // Drops the commits counted so far, so the 3 expected below come from the loop alone, one per
    // request at depth 1.
    recorder.Clear();
    for (int i = 0; i < 3; ++i) {
        object_->commit();
    }
    EXPECT_EQ(recorder.counts().commits, 3u);
}

TEST_F(MetalContextTest, SynchronizeReportsFailedWork) {
    // Encodes a kernel that fails when run, but does not commit it. The encoder is ended here
    // because its buffer is committed next.
    auto encode_fail = [&](const std::string& label = "") {
        MetalBandwidth bandwidth;
        Encoder encoder = Loaded("test_fail", &bandwidth);
        encoder->setLabel(label);
        EXPECT_EQ(object_->dispatchEncoder(encoder, Grid(1, 1, 1), bandwidth), KRN_OK);
        encoder->endEncoding();
    };
    encode_fail();
    // Passing true commits at once, without waiting for the count to reach the depth of 32.
    object_->commit(true);
    testing::internal::CaptureStderr();
    Status status = context_.Synchronize();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
    EXPECT_EQ(status.message(), "metal command buffer failed");
    EXPECT_NE(log.find("-[KRNMMetalContextImpl waitUntilCompleted:]"), std::string::npos);
    EXPECT_NE(log.find("Error: kernel test_fail failed on purpose"), std::string::npos);
    // Waited for once.
    EXPECT_EQ(context_.Synchronize(), KRN_OK);

    // A failed buffer that a later commit drops from the waiting list is still reported once.
    encode_fail();
    object_->commit(true);
    // This commits the buffer that followed the failed one and drops the failed one from the list,
    // so its error has to be remembered apart from the list for Synchronize to find it.
    object_->commit(true);
    testing::internal::CaptureStderr();
    status = context_.Synchronize();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message(), "metal command buffer failed");
    EXPECT_NE(log.find("failed on purpose"), std::string::npos);
    EXPECT_EQ(context_.Synchronize(), KRN_OK);

    // Work of an encoder a layer labelled names the layer (its name): of a
    // waited buffer, or the first failure, of a dropped one, before a later.
    for (const std::vector<std::string>& labels : {std::vector<std::string>{"zq7"}, {"zq7", "zq8"}}) {
        for (const std::string& label : labels) {
            encode_fail(label);
            object_->commit(true);
        }
        testing::internal::CaptureStderr();
        status = context_.Synchronize();
        // The text is not needed, but the capture must be closed, since gtest allows one stderr
        // capture at a time.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
        EXPECT_EQ(status.message(), "layer zq7: metal command buffer failed: kernel test_fail failed on purpose")
            << labels.size();
    }
}

TEST_F(MetalContextTest, LibrariesAndPipelines) {
    MetalContext fresh;
    Status status = fresh.LoadLibrary({});
    EXPECT_EQ(status, KRNERR_DEVICE_LIBRARY);
    EXPECT_EQ(status.message(), "library path is empty");
    // Only the first path counts.
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{dir_.File("missing.txt"), library_path_}, std::vector<std::string>{""}}) {
        status = fresh.LoadLibrary(paths);
        EXPECT_EQ(status, KRNERR_DEVICE_LIBRARY);
        EXPECT_EQ(status.message(), "library load failed");
    }
    // Without a library every kernel is missing.
    EXPECT_EQ(fresh.getMetalContextImpl()->library(), nullptr);
    MetalBandwidth bandwidth;
    testing::internal::CaptureStderr();
    // The encoder is null too, but the pipeline is looked up first, so the missing kernel decides
    // the status. A null encoder with a known kernel gives KRNERR_CONTEXT_ERR, as checked further
    // down.
    EXPECT_EQ(fresh.getMetalContextImpl()->load("test_fail", nullptr, &bandwidth), KRNERR_COMMAND_QUEUE);
    testing::internal::GetCapturedStderr();

    auto library = object_->library();
    ASSERT_NE(library, nullptr);
    // A failed load must leave the earlier library in place, so kernels stay available.
    EXPECT_EQ(context_.LoadLibrary({dir_.File("missing.txt")}).message(), "library load failed");
    EXPECT_EQ(object_->library(), library);

    mtl_standin::ScopedRecorder recorder;
    Encoder encoder = object_->encoder();
    // Run twice to show that a miss is not remembered: the second attempt fails and logs just like
    // the first, and nothing enters the cache.
    for (int i = 0; i < 2; ++i) {
        testing::internal::CaptureStderr();
        status = object_->load("not_a_kernel", encoder, &bandwidth);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
        EXPECT_EQ(status.message(), "Error: pipelineWithName return nil");
        EXPECT_NE(log.find("-[KRNMMetalContextImpl load:encoder:bandwidth:]"), std::string::npos);
        EXPECT_NE(log.find("Error: pipelineWithName nil: not_a_kernel"), std::string::npos);
    }
    EXPECT_TRUE(object_->pipeLineCaches().empty());
    EXPECT_EQ(object_->pipelineWithName(""), nullptr);

    EXPECT_EQ(object_->load("test_count_threads", encoder, &bandwidth), KRN_OK);
    EXPECT_EQ(object_->load("test_count_threads", encoder, nullptr), KRN_OK);
    // Two loads but one build, as the second is served from the cache. It also passes a null
    // bandwidth, which is allowed.
    EXPECT_EQ(recorder.counts().pipelines, 1u);
    EXPECT_EQ(object_->pipeLineCaches().count("test_count_threads"), 1u);
    const Status nil = object_->load("test_count_threads", nullptr, &bandwidth);
    EXPECT_EQ(nil, KRNERR_CONTEXT_ERR);
    EXPECT_EQ(nil.message(), "KRNMMetalContextImpl encoder is nil");

    {
        // The forced build error lasts for this block. The load after it succeeds, which shows
        // that a failed build is not cached and can be tried again.
        mtl_standin::ScopedSettings settings;
        settings.SetPipelineBuildError("test_group_sum", "no registers left");
        testing::internal::CaptureStderr();
        status = object_->load("test_group_sum", encoder, &bandwidth);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status.message(), "Error: pipelineWithName return nil");
        EXPECT_NE(log.find("-[KRNMMetalContextImpl pipelineWithName:]"), std::string::npos);
        EXPECT_NE(log.find("Error: create pipeline error: no registers left"), std::string::npos);
    }
    EXPECT_EQ(object_->pipeLineCaches().count("test_group_sum"), 0u);
    EXPECT_EQ(object_->load("test_group_sum", encoder, &bandwidth), KRN_OK);
    encoder->endEncoding();
}

TEST_F(MetalContextTest, EncodersComeOneAtATimeFromTheCurrentBuffer) {
    Encoder first = object_->encoder();
    ASSERT_NE(first, nullptr);
    // The first encoder is still open, so the buffer gives no second one until endEncoding is
    // called.
    EXPECT_EQ(object_->encoder(), nullptr);
    first->endEncoding();
    EXPECT_NE(object_->encoder(), nullptr);

    object_->setCommandBuffer(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(object_->encoder(), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("-[KRNMMetalContextImpl encoder]"), std::string::npos);
    EXPECT_NE(log.find("Error: _commandBuffer in KRNMMetalContextImpl is nil"), std::string::npos);
    // A commit without a buffer does nothing.
    object_->commit(true);
    EXPECT_TRUE(object_->waitingCommandBufferes().empty());
}

TEST_F(MetalContextTest, SharedContextObjectsShareCachesAndCounts) {
    auto other = std::make_unique<MetalContext>();
    // Held here so the object can still be inspected after its context swaps it for the shared
    // one; its back pointer must then be null.
    std::shared_ptr<KRNMMetalContextImpl> own = other->getMetalContextImpl();
    EXPECT_EQ(own->context(), other.get());
    ASSERT_EQ(other->ShareCommandQueue(&context_), KRN_OK);
    EXPECT_EQ(own->context(), nullptr);
    EXPECT_EQ(other->getMetalContextImpl(), object_);
    EXPECT_EQ(object_->context(), &context_);

    MetalBandwidth bandwidth;
    Encoder encoder = object_->encoder();
    ASSERT_EQ(object_->load("test_count_threads", encoder, &bandwidth), KRN_OK);
    encoder->endEncoding();
    EXPECT_EQ(other->getMetalContextImpl()->pipeLineCaches().count("test_count_threads"), 1u);
    ASSERT_EQ(other->OnInstanceForwardBegin(), KRN_OK);
    object_->commit();
    other->getMetalContextImpl()->commit();
    // One request came through each context, and both add to the same count. The commit depth set
    // through other is likewise read back through context_.
    EXPECT_EQ(object_->commitCount(), 2u);
    EXPECT_EQ(other->SetCommandBufferCommitDepth(7), KRN_OK);
    int depth = 0;
    context_.GetCommandBufferCommitDepth(&depth);
    EXPECT_EQ(depth, 7);

    for (Context* wrong : {static_cast<Context*>(nullptr), static_cast<Context*>(new ArmContext())}) {
        const Status status = other->ShareCommandQueue(wrong);
        EXPECT_EQ(status, KRNERR_DEVICE_LIBRARY);
        EXPECT_EQ(status.message(), "inpute context is not metal context");
        // The loop owns the ArmContext it was given; deleting the null entry does nothing.
        delete wrong;
    }
    // The sharer going leaves the back pointer alone; its owner going clears it.
    other.reset();
    EXPECT_EQ(object_->context(), &context_);
    {
        MetalContext owner;
        std::shared_ptr<KRNMMetalContextImpl> kept = owner.getMetalContextImpl();
        EXPECT_EQ(kept->context(), &owner);
        // Keeps the object alive beyond owner, so the check after the block reads a live object
        // whose context has gone.
        object_ = kept;
    }
    EXPECT_EQ(object_->context(), nullptr);
}

TEST_F(MetalContextTest, CommandQueueLeadsBackToTheContextObject) {
    void* queue = nullptr;
    ASSERT_EQ(context_.GetCommandQueue(&queue), KRN_OK);
    // The queue comes back as a void pointer, so the cast must name the exact type that was
    // stored. The next check proves it is the object's own queue.
    auto* wrapper = static_cast<KRNMetalCommandQueueImpl*>(queue);
    ASSERT_EQ(wrapper, object_->commandQueue().get());
    EXPECT_EQ(wrapper->metalContextImpl(), object_);
    EXPECT_EQ(wrapper->device(), object_->device());
    std::shared_ptr<MTLCommandBuffer> buffer = wrapper->commandBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusNotEnqueued);
    wrapper->setLabel("instance queue");
    EXPECT_EQ(wrapper->label(), "instance queue");
    EXPECT_EQ(context_.GetCommandQueue(nullptr), KRN_OK);

    // The queue holds its object weakly.
    std::shared_ptr<KRNMetalCommandQueueImpl> kept;
    {
        MetalContext short_lived;
        // Takes a strong reference to the queue but none to the context object, which therefore
        // dies with short_lived. The queue must then return null instead of a dangling pointer.
        kept = short_lived.getMetalContextImpl()->commandQueue();
        EXPECT_NE(kept->metalContextImpl(), nullptr);
    }
    EXPECT_EQ(kept->metalContextImpl(), nullptr);
    // A queue built on nothing must answer with null for both its buffer and its device.
    KRNMetalCommandQueueImpl empty(nullptr);
    EXPECT_EQ(empty.commandBuffer(), nullptr);
    EXPECT_EQ(empty.device(), nullptr);
}

}  // namespace
}  // namespace krni
