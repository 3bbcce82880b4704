/*
 * Small kernels written as host functions, each called with one threadgroup at a time. A kernel
 * takes views of its bindings, checks through Require that they are long enough, and only then
 * visits its threads with ForEachThread. The registered names and the library text at the end must
 * list the same kernels.
 */
#include "support/metal_test_kernels.h"

#include "platform/metal/mtl_standin_kernel.h"

namespace nimbo_test {

namespace {

using mtl_standin::BufferView;
using mtl_standin::KernelGroup;
using mtl_standin::ThreadPosition;

void TestCountThreads(KernelGroup& group) {
    BufferView<uint32_t> counters = group.Buffer<uint32_t>(0);
    const TestCountRecord* record = group.Record<TestCountRecord>(1);
    // The sum is done in size_t, so a count near the uint32 limit cannot wrap to a small
    // requirement.
    if (!record || !group.Require(counters, size_t(2) + record->count, "counters")) {
        return;
    }
    counters.data[0] += 1;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        // Counters are added to, not reset, so they must start at zero. One group of 4 threads
        // with count 3 then leaves 1, 4, 1, 2, 3.
        counters.data[1] += 1;
        if (grid.x < record->count) {
            counters.data[2 + grid.x] = static_cast<uint32_t>(grid.x + 1);
        }
    });
}

void TestCopyFloats(KernelGroup& group) {
    BufferView<const float> input = group.Buffer<const float>(0);
    BufferView<float> output = group.Buffer<float>(1);
    const TestCountRecord* record = group.Record<TestCountRecord>(2);
    if (!record || !group.Require(input, record->count, "input") ||
        !group.Require(output, record->count, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x < record->count) {
            output.data[grid.x] = input.data[grid.x];
        }
    });
}

void TestGroupSum(KernelGroup& group) {
    BufferView<const float> input = group.Buffer<const float>(0);
    BufferView<float> output = group.Buffer<float>(1);
    BufferView<float> shared = group.ThreadgroupMemory<float>(0);
    const TestCountRecord* record = group.Record<TestCountRecord>(2);
    const size_t threads = group.group_size().width;
    // Output needs one slot per group and threadgroup memory one per thread, both along x only, so
    // the dispatch should be one-dimensional.
    if (!record || !group.Require(input, record->count, "input") ||
        !group.Require(output, group.groups().width, "output") || !group.Require(shared, threads, "shared")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition local) {
        if (grid.x < record->count) {
            shared.data[local.x] = input.data[grid.x];
        }
    });
    // The barrier: every thread stored before the first one sums.
    float sum = 0.0f;
    // With input 1, 2, 3, 4, count 4 and two groups of 2 threads, the outputs are 3 and 7.
    for (size_t i = 0; i < threads; ++i) {
        sum += shared.data[i];
    }
    output.data[group.group_id().x] = sum;
}

void TestFail(KernelGroup& group) {
    group.Fail("kernel %s failed on purpose", group.kernel().c_str());
}

}  // namespace

MTL_STANDIN_KERNEL("test_count_threads", TestCountThreads);
MTL_STANDIN_KERNEL("test_copy_floats", TestCopyFloats);
MTL_STANDIN_KERNEL("test_group_sum", TestGroupSum);
MTL_STANDIN_KERNEL("test_fail", TestFail);

std::string WriteMetalTestLibrary(const ScratchDir& dir) {
    // One kernel name per line, spelled as in the registrations above; a new kernel needs both
    // entries.
    return dir.Write("test_kernels.txt", "test_count_threads\ntest_copy_floats\ntest_group_sum\ntest_fail\n");
}

}  // namespace nimbo_test
