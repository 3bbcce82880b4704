#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/metal/mtl_standin_hooks.h"
#include "support/small_nets.h"

namespace krni {
namespace {

// The test kit's small networks, packed with the own-format writer, give on
// the Metal device what the CPU device gives, within the half tolerance: the
// Metal blobs hold halves between layers. Every layer runs its own
// acceleration's kernels.
TEST(MetalPackedNetworkTest, SmallNetworksAgreeWithTheCpuDevice) {
    // Kernels a network dispatches among others.
    const std::map<std::string, std::set<std::string>> kernels = {
        {"convolution, PReLU, GELU, inner product", {"gelu", "inner_product"}},
        {"pooling, upsample, concat, batch norm, softmax", {"pooling_max", "pooling_avg", "batch_norm"}},
        {"element-wise glue", {"sigmoid", "relu6", "clip"}},
        {"reshape, layer norm, matrix multiply", {"layer_norm", "matmul_common"}},
        {"matrix multiply by a constant operand", {"matmul_common"}},
        {"bidirectional LSTM", {"lstm_gates", "lstm_forward", "matmul_common"}},
        {"reorg, pixel shuffle, instance norm", {"reorg_backward_common", "pixel_shuffle_common", "instance_norm"}},
        {"convolution, PReLU, add, channel mean, softmax, arg max",
         {"prelu", "add_broadcast", "reduce_mean_axis_1_common", "softmax_common", "argmax_or_min_common"}},
    };
    for (const nimbo_test::SmallNet& net : nimbo_test::SmallNets()) {
        SCOPED_TRACE(net.name);
        mtl_standin::ScopedRecorder recorder;
        nimbo_test::ExpectNetworkMatchesNaive(net.graph(), DEVICE_METAL, net.inputs);
        std::set<std::string> dispatched;
        for (const mtl_standin::Dispatch& d : recorder.dispatches()) {
            dispatched.insert(d.kernel);
        }
        for (const std::string& kernel : kernels.at(net.name)) {
            EXPECT_EQ(dispatched.count(kernel), 1u) << kernel;
        }
    }
}

}  // namespace
}  // namespace krni
