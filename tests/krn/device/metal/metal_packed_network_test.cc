#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/metal/mtl_standin_hooks.h"
#include "support/small_nets.h"
#include "support/test_values.h"

namespace krni {
namespace {

// The test kit's small networks, packed with the own-format writer, give on
// the Metal device what the CPU device gives, within the half tolerance: the
// Metal blobs hold halves between layers. The layers of this device's own
// accelerations run their kernels, not the adapter onto the ARM device.
TEST(MetalPackedNetworkTest, SmallNetworksAgreeWithTheCpuDevice) {
    const struct {
        const char* name;
        nimbo_test::TestGraphInterpreter (*graph)();
        int input_count;
        std::set<std::string> kernels;  // dispatched among others
    } cases[] = {
        {"reshape, layer norm, matrix multiply", nimbo_test::NormMatMulGraph, 48, {"layer_norm", "matmul_common"}},
        {"bidirectional LSTM", nimbo_test::LstmGraph, 48, {"lstm_gates", "lstm_forward", "matmul_common"}},
        {"reorg, pixel shuffle, instance norm",
         nimbo_test::ReorgShuffleNormGraph,
         192,
         {"reorg_backward_common", "pixel_shuffle_common", "instance_norm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> input = nimbo_test::RandomFloats(c.input_count, 90, -2.0f, 2.0f);
        const nimbo_test::DeviceRun expected = nimbo_test::RunPackedGraph(c.graph(), DEVICE_NAIVE, input);
        mtl_standin::ScopedRecorder recorder;
        const nimbo_test::DeviceRun actual = nimbo_test::RunPackedGraph(c.graph(), DEVICE_METAL, input);
        std::set<std::string> dispatched;
        for (const mtl_standin::Dispatch& d : recorder.dispatches()) {
            dispatched.insert(d.kernel);
        }
        for (const std::string& kernel : c.kernels) {
            EXPECT_EQ(dispatched.count(kernel), 1u) << kernel;
        }
        ASSERT_EQ(expected.status, KRN_OK) << expected.status.message();
        ASSERT_FALSE(expected.outputs.empty());
        EXPECT_EQ(actual.status, KRN_OK) << actual.status.message();
        EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, actual, nimbo_test::DeviceTolerance(true)), "");
    }
}

}  // namespace
}  // namespace krni
