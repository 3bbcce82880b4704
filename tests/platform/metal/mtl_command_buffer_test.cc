/*
 * Exercises command buffers from encoding to their final status. The fixture writes a library of
 * small test kernels, opens it on the default device and makes a queue; tests then take a command
 * buffer, record bindings and dispatches through its encoder, end the encoder and commit. Results
 * are read directly after commit, which has finished the work by the time it returns. Mistakes
 * made while encoding surface as the command buffer's status and error after the commit, and the
 * recorder hook shows what was encoded without running it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_command_buffer.h"
#include "platform/metal/mtl_command_queue.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_library.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "platform/metal/mtl_texture.h"
#include "support/metal_test_kernels.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::TestCountRecord;

// Builds the device, library and queue that the tests share. A scratch directory holds the library
// file; it is declared first and so destroyed last, after the objects made from the file.
class MtlCommandBufferTest : public testing::Test {
protected:
    void SetUp() override {
        library_ = device_->newLibraryWithFile(nimbo_test::WriteMetalTestLibrary(dir_), nullptr);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use library_
        // without checking it.
        ASSERT_NE(library_, nullptr);
        queue_ = device_->newCommandQueue();
    }

public:
    // Used by the failure table's encoders too.
    std::shared_ptr<MTLComputePipelineState> Pipeline(const std::string& name) {
        return device_->newComputePipelineStateWithFunction(library_->newFunctionWithName(name), nullptr);
    }

    // Room for `count` 32-bit counters. The tests rely on them starting at zero.
    std::shared_ptr<MTLBuffer> Counters(size_t count) { return device_->newBufferWithLength(count * 4, 32); }

protected:
    // Copies the whole buffer out as 32-bit words. Call it after the commit; a copy taken earlier
    // does not follow later writes.
    static std::vector<uint32_t> Values(const std::shared_ptr<MTLBuffer>& buffer) {
        std::vector<uint32_t> values(buffer->length() / 4);
        std::memcpy(values.data(), buffer->contents(), values.size() * 4);
        return values;
    }

    // One dispatch of test_count_threads over `count` threads: runs it and
    // answers the command buffer.
    std::shared_ptr<MTLCommandBuffer> CountThreads(const std::shared_ptr<MTLBuffer>& counters, uint32_t count,
                                                   MTLSize groups, MTLSize group_size) {
        std::shared_ptr<MTLCommandBuffer> buffer = queue_->commandBuffer();
        std::shared_ptr<MTLComputeCommandEncoder> encoder = buffer->computeCommandEncoder();
        encoder->setComputePipelineState(Pipeline("test_count_threads"));
        encoder->setBuffer(counters, 0, 0);
        // The record goes to index 1 by value, next to the counters at index 0. `count` is the
        // extent of the work, which may be smaller than the number of threads dispatched.
        const TestCountRecord record{count};
        encoder->setBytes(&record, sizeof(record), 1);
        encoder->dispatchThreadgroups(groups, group_size);
        encoder->endEncoding();
        buffer->commit();
        return buffer;
    }

    // Answers an empty text when there is no error, so it can be streamed into any failure
    // message, including those for buffers that completed.
    static std::string ErrorOf(const std::shared_ptr<MTLCommandBuffer>& buffer) {
        return buffer->error() ? buffer->error()->localizedDescription() : "";
    }

    nimbo_test::ScratchDir dir_;
    std::shared_ptr<MTLDevice> device_ = MTLCreateSystemDefaultDevice();
    std::shared_ptr<MTLLibrary> library_;
    std::shared_ptr<MTLCommandQueue> queue_;
};

TEST_F(MtlCommandBufferTest, StatusesFollowEnqueueAndCommit) {
    std::shared_ptr<MTLCommandBuffer> buffer = queue_->commandBuffer();
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusNotEnqueued);
    buffer->enqueue();
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusEnqueued);
    buffer->commit();
    // No wait is needed before this check, since the commit runs the work itself.
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusCompleted);
    EXPECT_EQ(buffer->error(), nullptr);
    buffer->waitUntilCompleted();
    // Repeating enqueue and commit on a finished buffer changes nothing: the status does not fall
    // back to enqueued.
    buffer->enqueue();
    buffer->commit();
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusCompleted);
    // A buffer that has been committed hands out no further encoders.
    EXPECT_EQ(buffer->computeCommandEncoder(), nullptr);
    EXPECT_EQ(queue_->device(), device_);
}

TEST_F(MtlCommandBufferTest, OneCallPerGroupSeesTheWholeGroup) {
    // A grid of 7 in one group of 8: one call, 8 threads, the eighth outside the work.
    std::shared_ptr<MTLBuffer> counters = Counters(10);
    std::shared_ptr<MTLCommandBuffer> buffer = CountThreads(counters, 7, MTLSizeMake(1, 1, 1), MTLSizeMake(8, 1, 1));
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusCompleted) << ErrorOf(buffer);
    // The first counter holds the calls (1) and the second the threads (8). The next seven were
    // written by the threads inside the work, and the tenth stays 0 because the eighth thread lies
    // outside the count of 7.
    EXPECT_EQ(Values(counters), (std::vector<uint32_t>{1, 8, 1, 2, 3, 4, 5, 6, 7, 0}));

    // 2 x 3 x 2 groups of 2 x 2 x 1.
    counters = Counters(6);
    // 2 * 3 * 2 = 12 groups of 2 * 2 * 1 = 4 threads give 12 calls and 48 threads. The count of 4
    // leaves just four slots to fill, whatever the number of groups.
    buffer = CountThreads(counters, 4, MTLSizeMake(2, 3, 2), MTLSizeMake(2, 2, 1));
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusCompleted) << ErrorOf(buffer);
    EXPECT_EQ(Values(counters), (std::vector<uint32_t>{12, 48, 1, 2, 3, 4}));
}

TEST_F(MtlCommandBufferTest, ThreadgroupMemoryIsPerGroup) {
    const std::vector<float> input = {1, 2, 3, 4, 5, 6, 7};
    std::shared_ptr<MTLBuffer> in = device_->newBufferWithBytes(input.data(), input.size() * 4, 1);
    std::shared_ptr<MTLBuffer> out = device_->newBufferWithLength(2 * 4, 32);
    std::shared_ptr<MTLCommandBuffer> buffer = queue_->commandBuffer();
    std::shared_ptr<MTLComputeCommandEncoder> encoder = buffer->computeCommandEncoder();
    encoder->setComputePipelineState(Pipeline("test_group_sum"));
    encoder->setBuffer(in, 0, 0);
    encoder->setBuffer(out, 0, 1);
    const TestCountRecord record{7};
    encoder->setBytes(&record, sizeof(record), 2);
    // 16 bytes, one float for each of the group's four threads.
    encoder->setThreadgroupMemoryLength(4 * 4, 0);
    // Two groups of four make 8 threads for 7 inputs, so the last thread of the second group has
    // no input to store.
    encoder->dispatchThreadgroups(MTLSizeMake(2, 1, 1), MTLSizeMake(4, 1, 1));
    encoder->endEncoding();
    buffer->commit();
    ASSERT_EQ(buffer->status(), MTLCommandBufferStatusCompleted) << ErrorOf(buffer);
    // The second group's fourth slot starts at zero again.
    const float* sums = static_cast<const float*>(out->contents());
    EXPECT_EQ(sums[0], 10.0f);
    // 5 + 6 + 7 = 18. Had the 4 from the first group's last slot been left in place, the sum would
    // be 22.
    EXPECT_EQ(sums[1], 18.0f);
}

TEST_F(MtlCommandBufferTest, FailuresEndInStatusFiveNeverACrash) {
    // One way to go wrong per row. `encode` is a plain function pointer, so the lambdas cannot
    // capture anything and get the fixture and the encoder as arguments. They only encode; the
    // loop below ends the encoder, commits and checks.
    struct Case {
        const char* name;
        std::string expected;  // part of the error's description
        void (*encode)(MtlCommandBufferTest& test, MTLComputeCommandEncoder& encoder);
    };
    const Case cases[] = {
        {"kernel fails", "failed on purpose",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             e.setComputePipelineState(t.Pipeline("test_fail"));
             e.dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
         }},
        {"zero group count", "dispatch of 0 x 1 x 1",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             // test_fail would fail by itself if it ran. Expecting the text about the dispatch
             // instead of "failed on purpose" shows that the sizes were refused first; the next
             // row works the same way.
             e.setComputePipelineState(t.Pipeline("test_fail"));
             e.dispatchThreadgroups(MTLSizeMake(0, 1, 1), MTLSizeMake(1, 1, 1));
         }},
        {"group above the maximum", "above the pipeline maximum of 1024",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             e.setComputePipelineState(t.Pipeline("test_fail"));
             // 64 * 32 * 1 = 2048 threads in a group, twice the limit of 1024.
             e.dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(64, 32, 1));
         }},
        {"no pipeline", "without a compute pipeline state",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             // The bindings do not matter here, as there is no kernel to receive them.
             e.dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
         }},
        {"missing binding", "nothing bound at buffer index 1",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             e.setComputePipelineState(t.Pipeline("test_count_threads"));
             // Index 0 is bound correctly, so the error has to name index 1, where the record is
             // left out.
             e.setBuffer(t.Counters(4), 0, 0);
             e.dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
         }},
        {"short record", "holds 2 bytes, its record needs 4",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             e.setComputePipelineState(t.Pipeline("test_count_threads"));
             e.setBuffer(t.Counters(4), 0, 0);
             const uint16_t half_record = 1;
             // Passes the 2 bytes of a uint16_t where the kernel's record takes 4. The local
             // variable is gone by the time the loop commits, so this also depends on setBytes
             // copying the bytes at once.
             e.setBytes(&half_record, 2, 1);
             e.dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
         }},
        {"misaligned offset", "not aligned to 4 bytes",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             e.setComputePipelineState(t.Pipeline("test_count_threads"));
             // Offset 2 falls in the middle of a 32-bit counter. The record below is valid, which
             // leaves the offset as the only thing to refuse.
             e.setBuffer(t.Counters(4), 2, 0);
             const TestCountRecord record{1};
             e.setBytes(&record, sizeof(record), 1);
             e.dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
         }},
        {"too much threadgroup memory", "threadgroup memory",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             e.setComputePipelineState(t.Pipeline("test_fail"));
             // The two lengths belong to different indices and add up to 40000 bytes; the row
             // expects them to be refused as threadgroup memory.
             e.setThreadgroupMemoryLength(20000, 0);
             e.setThreadgroupMemoryLength(20000, 1);
             e.dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
         }},
        {"binding index beyond the table", "argument table",
         [](MtlCommandBufferTest& t, MTLComputeCommandEncoder& e) {
             e.setComputePipelineState(t.Pipeline("test_fail"));
             // Metal's buffer table has 31 entries, 0 to 30, so 31 is the first index outside it.
             e.setBuffer(t.Counters(1), 0, 31);
             e.dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
         }},
    };
    for (const Case& c : cases) {
        std::shared_ptr<MTLCommandBuffer> buffer = queue_->commandBuffer();
        std::shared_ptr<MTLComputeCommandEncoder> encoder = buffer->computeCommandEncoder();
        // The label is set before anything else so that the error's encoder information, checked
        // below, can be matched to this row.
        encoder->setLabel(c.name);
        c.encode(*this, *encoder);
        encoder->endEncoding();
        buffer->commit();
        EXPECT_EQ(buffer->status(), MTLCommandBufferStatusError) << c.name;
        // Must be fatal, because the next lines call through the error pointer.
        ASSERT_NE(buffer->error(), nullptr) << c.name;
        EXPECT_EQ(buffer->error()->domain(), "MTLCommandBufferErrorDomain");
        EXPECT_NE(ErrorOf(buffer).find(c.expected), std::string::npos) << c.name << ": " << ErrorOf(buffer);
        // The encoder whose work failed, by its label.
        const nlohmann::json faulted =
            nlohmann::json::array({{{"label", c.name}, {"errorState", MTLCommandEncoderErrorStateFaulted}}});
        // The default-constructed JSON stands in when the key is absent; being null, it cannot
        // equal the expected array, so a missing entry fails the check instead of throwing.
        EXPECT_EQ(buffer->error()->userInfo().value(MTLCommandBufferEncoderInfoErrorKey, nlohmann::json()), faulted)
            << c.name;
    }
}

TEST_F(MtlCommandBufferTest, ShortBindingsStopBeforeTheirEnd) {
    // Four floats asked for, three in the output: the group fails, nothing is
    // written past the buffer (AddressSanitizer watches), and later
    // dispatches of the buffer do not run.
    const std::vector<float> input = {1, 2, 3, 4};
    std::shared_ptr<MTLBuffer> in = device_->newBufferWithBytes(input.data(), 16, 1);
    // 12 bytes are three floats, while the record below asks for four.
    std::shared_ptr<MTLBuffer> out = device_->newBufferWithLength(12, 32);
    std::shared_ptr<MTLBuffer> counters = Counters(3);
    std::shared_ptr<MTLCommandBuffer> buffer = queue_->commandBuffer();
    std::shared_ptr<MTLComputeCommandEncoder> encoder = buffer->computeCommandEncoder();
    encoder->setComputePipelineState(Pipeline("test_copy_floats"));
    encoder->setBuffer(in, 0, 0);
    encoder->setBuffer(out, 0, 1);
    const TestCountRecord record{4};
    encoder->setBytes(&record, sizeof(record), 2);
    encoder->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(4, 1, 1));
    // A second dispatch in the same encoder, correctly bound: setBytes at index 1 replaces the
    // output buffer there. Its counters therefore stay zero only because the first dispatch
    // failed.
    encoder->setComputePipelineState(Pipeline("test_count_threads"));
    encoder->setBuffer(counters, 0, 0);
    encoder->setBytes(&record, sizeof(record), 1);
    encoder->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
    encoder->endEncoding();
    buffer->commit();
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusError);
    EXPECT_EQ(ErrorOf(buffer), "kernel test_copy_floats: output holds 3 elements, needs 4");
    EXPECT_EQ(Values(counters), (std::vector<uint32_t>{0, 0, 0}));
    // An offset past the end leaves an empty view.
    buffer = queue_->commandBuffer();
    encoder = buffer->computeCommandEncoder();
    encoder->setComputePipelineState(Pipeline("test_copy_floats"));
    // The input is 16 bytes long, so offset 64 lies well past it and leaves 0 elements. The output
    // is still one float short, yet the error names the input, which shows that the kernel checks
    // it first.
    encoder->setBuffer(in, 64, 0);
    encoder->setBuffer(out, 0, 1);
    encoder->setBytes(&record, sizeof(record), 2);
    encoder->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(4, 1, 1));
    encoder->endEncoding();
    buffer->commit();
    EXPECT_EQ(ErrorOf(buffer), "kernel test_copy_floats: input holds 0 elements, needs 4");
}

TEST_F(MtlCommandBufferTest, EncodersOpenOneAtATimeAndMustEnd) {
    std::shared_ptr<MTLCommandBuffer> buffer = queue_->commandBuffer();
    std::shared_ptr<MTLComputeCommandEncoder> first = buffer->computeCommandEncoder();
    ASSERT_NE(first, nullptr);
    // While `first` is open the buffer refuses another encoder with null; ending it makes room for
    // the next one.
    EXPECT_EQ(buffer->computeCommandEncoder(), nullptr);
    first->endEncoding();
    std::shared_ptr<MTLComputeCommandEncoder> second = buffer->computeCommandEncoder();
    ASSERT_NE(second, nullptr);
    // Left open at commit.
    buffer->commit();
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusError);
    EXPECT_NE(ErrorOf(buffer).find("not ended before commit"), std::string::npos);

    // Used after endEncoding.
    buffer = queue_->commandBuffer();
    std::shared_ptr<MTLComputeCommandEncoder> ended = buffer->computeCommandEncoder();
    ended->endEncoding();
    // The call itself reports nothing. The misuse is kept and turns into the buffer's error at
    // commit, naming the method that was called.
    ended->setBuffer(Counters(1), 0, 0);
    buffer->commit();
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatusError);
    EXPECT_EQ(ErrorOf(buffer), "setBuffer on a compute command encoder after endEncoding");
}

TEST_F(MtlCommandBufferTest, RecorderKeepsWhatWasEncodedWhileOn) {
    // Off: nothing kept.
    CountThreads(Counters(4), 1, MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
    mtl_standin::ScopedRecorder recorder;
    EXPECT_TRUE(recorder.dispatches().empty());

    std::shared_ptr<MTLBuffer> counters = Counters(4);
    auto texture_descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(80, 2, 2, false);
    std::shared_ptr<MTLTexture> texture = device_->newTextureWithDescriptor(*texture_descriptor);
    std::shared_ptr<MTLCommandBuffer> buffer = queue_->commandBuffer();
    std::shared_ptr<MTLComputeCommandEncoder> encoder = buffer->computeCommandEncoder();
    encoder->setLabel("conv1");
    encoder->setComputePipelineState(Pipeline("test_count_threads"));
    // Offset 4 skips the first counter, which leaves 12 of the 16 bytes in view: three words.
    encoder->setBuffer(counters, 4, 0);
    const TestCountRecord record{2};
    encoder->setBytes(&record, sizeof(record), 1);
    encoder->setTexture(texture, 0);
    encoder->setThreadgroupMemoryLength(64, 0);
    encoder->dispatchThreadgroups(MTLSizeMake(2, 1, 1), MTLSizeMake(4, 2, 1));
    // Label and bindings apply to the dispatches that follow. The first one keeps "conv1" and its
    // buffer although both are changed here before the commit.
    encoder->setLabel("conv2");
    // Binding null clears the index, so the second dispatch is recorded without an entry for
    // buffer 0.
    encoder->setBuffer(nullptr, 0, 0);
    encoder->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(1, 1, 1));
    encoder->endEncoding();
    // Recorded when encoded, before any commit.
    std::vector<mtl_standin::Dispatch> dispatches = recorder.dispatches();
    ASSERT_EQ(dispatches.size(), 2u);
    const mtl_standin::Dispatch& first = dispatches[0];
    EXPECT_EQ(first.kernel, "test_count_threads");
    EXPECT_EQ(first.label, "conv1");
    ASSERT_EQ(first.buffers.size(), 2u);
    EXPECT_EQ(first.buffers.at(0).buffer, counters);
    EXPECT_EQ(first.buffers.at(0).offset, 4u);
    // Bytes given with setBytes have no buffer object behind them; the recorded entry keeps the
    // contents instead, readable through Words().
    EXPECT_EQ(first.buffers.at(1).buffer, nullptr);
    EXPECT_EQ(first.buffers.at(1).Words(), (std::vector<int32_t>{2}));
    EXPECT_EQ(first.textures.at(0), texture);
    EXPECT_EQ(first.threadgroup_memory.at(0), 64u);
    EXPECT_EQ(first.groups.width, 2u);
    EXPECT_EQ(first.group_size.width, 4u);
    EXPECT_EQ(first.group_size.height, 2u);
    EXPECT_EQ(dispatches[1].label, "conv2");
    EXPECT_EQ(dispatches[1].buffers.count(0), 0u);
    // A buffer binding reads the buffer's bytes from its offset.
    static_cast<uint32_t*>(counters->contents())[1] = 7;
    EXPECT_EQ(first.buffers.at(0).Words(), (std::vector<int32_t>{7, 0, 0}));

    buffer->commit();
    const mtl_standin::Counts counts = recorder.counts();
    // Two dispatches went through one encoder, one commit and one Pipeline call, so each of the
    // three counts is 1.
    EXPECT_EQ(counts.encoders, 1u);
    EXPECT_EQ(counts.commits, 1u);
    EXPECT_EQ(counts.pipelines, 1u);
    recorder.Clear();
    // Clear empties the dispatches and resets the counts while recording stays on. The local
    // `dispatches` vector is a separate copy.
    EXPECT_TRUE(recorder.dispatches().empty());
    EXPECT_EQ(recorder.counts().commits, 0u);
}

}  // namespace
