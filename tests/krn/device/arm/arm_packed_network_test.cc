#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "support/blob_factory.h"
#include "support/small_nets.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::TestGraphInterpreter;

// data [1,5,6,6] -> 3x3 convolution to 7 channels -> per-channel PReLU ->
// GELU -> inner product to 10.
TestGraphInterpreter ConvActivationsGraph() {
    TestGraphInterpreter g;
    g.AddInput("data", {1, 5, 6, 6});
    auto conv = std::make_shared<ConvLayerParam>();
    conv->input_channel = 5;
    conv->output_channel = 7;
    conv->kernels = {3, 3};
    conv->strides = {1, 1};
    conv->dilations = {1, 1};
    conv->pads = {1, 1, 1, 1};
    conv->has_bias = 1;
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"data"}, {"c"}, conv, "Convolution");
    auto conv_res = std::make_shared<ConvLayerResource>();
    conv_res->filter_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(7 * 5 * 9, 61, -0.4f, 0.4f));
    conv_res->bias_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(7, 62));
    g.resource().layer_resources["conv"] = conv_res;

    g.AddLayer(LAYER_PRELU, "prelu", {"c"}, {"p"}, std::make_shared<PReluLayerParam>(), "PReLU");
    auto slopes = std::make_shared<PReluLayerResource>();
    slopes->slope_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(7, 63, 0.05f, 0.5f));
    g.resource().layer_resources["prelu"] = slopes;

    g.AddLayer(LAYER_GELU, "gelu", {"p"}, {"g"}, nullptr, "GELU");

    auto ip = std::make_shared<InnerProductLayerParam>();
    ip->num_output = 10;
    ip->has_bias = 1;
    ip->axis = 1;
    g.AddLayer(LAYER_INNER_PRODUCT, "fc", {"g"}, {"out"}, ip, "InnerProduct");
    auto ip_res = std::make_shared<InnerProductLayerResource>();
    ip_res->weight_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(10 * 7 * 36, 64, -0.1f, 0.1f));
    ip_res->bias_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(10, 65));
    g.resource().layer_resources["fc"] = ip_res;
    g.AddOutput("out");
    return g;
}

TEST(ArmPackedNetworkTest, SmallNetworksAgreeWithTheCpuDevice) {
    const struct {
        const char* name;
        TestGraphInterpreter (*graph)();
        int input_count;
    } cases[] = {
        {"convolution, PReLU, GELU, inner product", ConvActivationsGraph, 5 * 36},
        {"reshape, layer norm, matrix multiply", nimbo_test::NormMatMulGraph, 48},
        {"bidirectional LSTM", nimbo_test::LstmGraph, 48},
        {"reorg, pixel shuffle, instance norm", nimbo_test::ReorgShuffleNormGraph, 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> input = nimbo_test::RandomFloats(c.input_count, 90, -2.0f, 2.0f);
        const nimbo_test::DeviceRun expected = nimbo_test::RunPackedGraph(c.graph(), DEVICE_NAIVE, input);
        const nimbo_test::DeviceRun actual = nimbo_test::RunPackedGraph(c.graph(), DEVICE_ARM, input);
        ASSERT_EQ(expected.status, KRN_OK) << expected.status.message();
        ASSERT_FALSE(expected.outputs.empty());
        EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, actual, nimbo_test::DeviceTolerance(false)), "");
    }
}

}  // namespace
}  // namespace krni
