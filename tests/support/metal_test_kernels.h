#ifndef NIMBO_TESTS_SUPPORT_METAL_TEST_KERNELS_H_
#define NIMBO_TESTS_SUPPORT_METAL_TEST_KERNELS_H_

#include <cstdint>
#include <string>

#include "support/scratch_dir.h"

namespace nimbo_test {

// Kernels of the GPU stand-in that only tests use (named "test_*", so the
// project library leaves them out). The record at the index named is a
// TestCountRecord, set as inline bytes or a buffer.
//  "test_count_threads": buffer 0 uint32 counters; record at 1. Per call
//      counters[0] += 1 and counters[1] += the group's thread count; every
//      thread x < count writes counters[2 + x] = x + 1.
//  "test_copy_floats": floats of buffer 0 to buffer 1 for threads x < count
//      (record at 2); a binding shorter than count fails the group.
//  "test_group_sum": per group, each thread x < count stores input[x] (buffer
//      0) in threadgroup memory 0; then the group's first thread writes the
//      sum of its group's stored values to output[group x] (buffer 1).
//  "test_fail": fails every group.
struct TestCountRecord {
    uint32_t count = 0;
};

// Writes a library file that lists every test kernel and returns its path.
// Calling it also links the kernels' registrations into the test.
std::string WriteMetalTestLibrary(const ScratchDir& dir);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_METAL_TEST_KERNELS_H_
