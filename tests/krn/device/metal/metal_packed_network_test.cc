#include <gtest/gtest.h>

#include <vector>

#include "support/small_nets.h"
#include "support/test_values.h"

namespace krni {
namespace {

// The test kit's small networks, packed with the own-format writer, give on
// the Metal device what the CPU device gives, within the half tolerance: the
// Metal blobs hold halves between layers.
TEST(MetalPackedNetworkTest, SmallNetworksAgreeWithTheCpuDevice) {
    const struct {
        const char* name;
        nimbo_test::TestGraphInterpreter (*graph)();
        int input_count;
    } cases[] = {
        {"reshape, layer norm, matrix multiply", nimbo_test::NormMatMulGraph, 48},
        {"bidirectional LSTM", nimbo_test::LstmGraph, 48},
        {"reorg, pixel shuffle, instance norm", nimbo_test::ReorgShuffleNormGraph, 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> input = nimbo_test::RandomFloats(c.input_count, 90, -2.0f, 2.0f);
        const nimbo_test::DeviceRun expected = nimbo_test::RunPackedGraph(c.graph(), DEVICE_NAIVE, input);
        const nimbo_test::DeviceRun actual = nimbo_test::RunPackedGraph(c.graph(), DEVICE_METAL, input);
        ASSERT_EQ(expected.status, KRN_OK) << expected.status.message();
        ASSERT_FALSE(expected.outputs.empty());
        EXPECT_EQ(actual.status, KRN_OK) << actual.status.message();
        EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, actual, nimbo_test::DeviceTolerance(true)), "");
    }
}

}  // namespace
}  // namespace krni
