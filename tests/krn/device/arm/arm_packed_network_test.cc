#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/krn.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "support/blob_factory.h"
#include "support/packed_net.h"
#include "support/test_graph.h"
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

// x [2,3,8] -> reshape to [2,4,6] -> layer norm over the last dim -> times a
// constant [6,5].
TestGraphInterpreter NormMatMulGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {2, 3, 8});
    auto reshape = std::make_shared<ReshapeLayerParam>();
    reshape->num_axes = 3;
    reshape->shape = {2, 4, 6};
    g.AddLayer(LAYER_RESHAPE, "reshape", {"x"}, {"r"}, reshape, "Reshape");
    g.AddConstant("gamma", {6}, nimbo_test::RandomFloats(6, 71, 0.5f, 1.5f));
    g.AddConstant("beta", {6}, nimbo_test::RandomFloats(6, 72));
    auto norm = std::make_shared<LayerNormLayerParam>();
    norm->reduce_dims_size = 1;
    g.AddLayer(LAYER_LAYER_NORM, "norm", {"r", "gamma", "beta"}, {"n"}, norm, "LayerNorm");
    auto matmul = std::make_shared<MatMulLayerParam>();
    matmul->weight_position = 1;
    g.AddLayer(LAYER_MATMUL, "matmul", {"n"}, {"out"}, matmul, "MatMul");
    auto weight = std::make_shared<MatMulLayerResource>();
    weight->weight = BlobFactory::Buffer(nimbo_test::RandomFloats(30, 73));
    weight->weight.SetBufferDims({6, 5});
    g.resource().layer_resources["matmul"] = weight;
    g.AddOutput("out");
    return g;
}

// x [4,2,6] -> bidirectional LSTM of 5 units with constant W, R and B -> Y
// times a constant [10,3] (a model needs one weight record to be packed).
TestGraphInterpreter LstmGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {4, 2, 6});
    g.AddConstant("W", {2, 20, 6}, nimbo_test::RandomFloats(240, 81, -0.5f, 0.5f));
    g.AddConstant("R", {2, 20, 5}, nimbo_test::RandomFloats(200, 82, -0.5f, 0.5f));
    g.AddConstant("B", {2, 40}, nimbo_test::RandomFloats(80, 83, -0.2f, 0.2f));
    auto lstm = std::make_shared<LSTMONNXLayerParam>();
    lstm->hidden_size = 5;
    lstm->direction = 2;
    g.AddLayer(LAYER_LSTMONNX, "lstm", {"x", "W", "R", "B"}, {"y", "y_h", "y_c"}, lstm, "LSTMONNX");
    auto matmul = std::make_shared<MatMulLayerParam>();
    matmul->weight_position = 1;
    g.AddLayer(LAYER_MATMUL, "proj", {"y"}, {"out"}, matmul, "MatMul");
    auto weight = std::make_shared<MatMulLayerResource>();
    weight->weight = BlobFactory::Buffer(nimbo_test::RandomFloats(30, 84));
    weight->weight.SetBufferDims({10, 3});
    g.resource().layer_resources["proj"] = weight;
    for (const char* name : {"out", "y_h", "y_c"}) g.AddOutput(name);
    return g;
}

// Packs the graph with the own-format writer, runs it on the device at
// precision 1 from NCHW input values and returns every output in NCHW order.
std::map<std::string, std::vector<float>> RunPackedGraph(TestGraphInterpreter graph, DeviceType device,
                                                         const std::vector<float>& input) {
    const nimbo_test::PackedNet packed = nimbo_test::PackOwnFormat(graph.structure(), graph.resource());
    EXPECT_FALSE(packed.proto.empty());
    ModelConfig model;
    model.model_type = MODEL_TYPE_KRN;
    model.params = {packed.proto, packed.model};
    KRN krn;
    Status status = krn.Init(model);
    EXPECT_EQ(status, KRN_OK) << status.message();
    NetworkConfig config;
    config.device_type = device;
    config.precision = PRECISION_HIGH;
    std::shared_ptr<Instance> instance = krn.CreateInst(config, status);
    EXPECT_EQ(status, KRN_OK) << status.message();
    if (!instance) return {};
    // One input each.
    const auto& shape = *graph.structure().input_shapes.begin();
    std::vector<float> values = input;
    auto mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, shape.second, values.data());
    EXPECT_EQ(instance->SetInputMat(mat, MatConvertParam(), shape.first), KRN_OK);
    status = instance->Forward();
    EXPECT_EQ(status, KRN_OK) << status.message();
    std::map<std::string, std::vector<float>> outputs;
    for (const std::string& name : graph.structure().outputs) {
        std::shared_ptr<Mat> out;
        EXPECT_EQ(instance->GetOutputMat(out, MatConvertParam(), name), KRN_OK) << name;
        if (!out) continue;
        const float* data = static_cast<const float*>(out->GetData());
        outputs[name].assign(data, data + DimsVectorUtils::Count(out->GetDims()));
    }
    return outputs;
}

TEST(ArmPackedNetworkTest, SmallNetworksAgreeWithTheCpuDevice) {
    const struct {
        const char* name;
        TestGraphInterpreter (*graph)();
        int input_count;
    } cases[] = {
        {"convolution, PReLU, GELU, inner product", ConvActivationsGraph, 5 * 36},
        {"reshape, layer norm, matrix multiply", NormMatMulGraph, 48},
        {"bidirectional LSTM", LstmGraph, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> input = nimbo_test::RandomFloats(c.input_count, 90, -2.0f, 2.0f);
        const auto expected = RunPackedGraph(c.graph(), DEVICE_NAIVE, input);
        const auto actual = RunPackedGraph(c.graph(), DEVICE_ARM, input);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(actual.size(), expected.size());
        for (const auto& entry : expected) {
            const std::vector<float>& want = entry.second;
            const std::vector<float>& got = actual.at(entry.first);
            ASSERT_EQ(got.size(), want.size()) << entry.first;
            float range = 1.0f;
            for (float v : want) range = std::max(range, std::fabs(v));
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_NEAR(got[i], want[i], 1e-5f * range) << entry.first << " " << i;
            }
        }
    }
}

}  // namespace
}  // namespace krni
