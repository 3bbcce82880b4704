#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/mat.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/blob_factory.h"
#include "support/packed_net.h"
#include "support/test_graph.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::TestGraphInterpreter;

// data [1,3,6,7] -> 3x3 convolution to 8 channels -> per-channel PReLU ->
// plus a constant per channel -> mean over the channels (kept) -> softmax
// along the width -> arg max along the width. The convolution has no Metal
// acceleration, so the Metal device runs it through its CPU adapter.
TestGraphInterpreter MetalPackedGraph() {
    TestGraphInterpreter g;
    g.AddInput("data", {1, 3, 6, 7});
    auto conv = std::make_shared<ConvLayerParam>();
    conv->input_channel = 3;
    conv->output_channel = 8;
    conv->kernels = {3, 3};
    conv->strides = {1, 1};
    conv->dilations = {1, 1};
    conv->pads = {1, 1, 1, 1};
    conv->has_bias = 1;
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"data"}, {"c"}, conv, "Convolution");
    auto conv_res = std::make_shared<ConvLayerResource>();
    conv_res->filter_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(8 * 3 * 9, 101, -0.5f, 0.5f));
    conv_res->bias_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(8, 102));
    g.resource().layer_resources["conv"] = conv_res;

    g.AddLayer(LAYER_PRELU, "prelu", {"c"}, {"p"}, std::make_shared<PReluLayerParam>(), "PReLU");
    auto slopes = std::make_shared<PReluLayerResource>();
    slopes->slope_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(8, 103, 0.05f, 0.5f));
    g.resource().layer_resources["prelu"] = slopes;

    g.AddLayer(LAYER_ADD, "add", {"p"}, {"a"}, std::make_shared<MultidirBroadcastLayerParam>(), "Add");
    auto constant = std::make_shared<EltwiseLayerResource>();
    constant->constant = BlobFactory::Buffer(nimbo_test::RandomFloats(8, 104, -1.0f, 1.0f));
    constant->constant.SetBufferDims({1, 8, 1, 1});
    g.resource().layer_resources["add"] = constant;

    auto mean = std::make_shared<ReduceLayerParam>();
    mean->axes = {1};
    mean->keep_dims = 1;
    g.AddLayer(LAYER_REDUCE_MEAN, "mean", {"a"}, {"m"}, mean, "ReduceMean");

    auto softmax = std::make_shared<SoftmaxLayerParam>();
    softmax->axis = 3;
    g.AddLayer(LAYER_SOFTMAX, "softmax", {"m"}, {"prob"}, softmax, "Softmax");

    auto arg = std::make_shared<ArgMaxOrMinLayerParam>();
    arg->mode = 1;
    arg->axis = 3;
    arg->keep_dims = 1;
    g.AddLayer(LAYER_ARG_MAX_OR_MIN, "arg", {"prob"}, {"index"}, arg, "ArgMax");
    g.AddOutput("prob");
    g.AddOutput("index");
    return g;
}

// Packs the graph with the own-format writer, runs it on the device from
// NCHW input values and returns every output as NCHW floats; the kernels its
// forward pass dispatched go to `kernels`.
std::map<std::string, std::vector<float>> RunMetalPackedGraph(DeviceType device, const std::vector<float>& input,
                                                              std::vector<std::string>* kernels) {
    TestGraphInterpreter graph = MetalPackedGraph();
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
    config.library_path = {NIMBO_METAL_LIBRARY};
    std::shared_ptr<Instance> instance = krn.CreateInst(config, status);
    EXPECT_EQ(status, KRN_OK) << status.message();
    if (!instance) return {};
    std::vector<float> values = input;
    auto mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, DimsVector{1, 3, 6, 7}, values.data());
    EXPECT_EQ(instance->SetInputMat(mat, MatConvertParam(), "data"), KRN_OK);
    {
        mtl_standin::ScopedRecorder recorder;
        status = instance->Forward();
        for (const mtl_standin::Dispatch& dispatch : recorder.dispatches()) {
            kernels->push_back(dispatch.kernel);
        }
    }
    EXPECT_EQ(status, KRN_OK) << status.message();
    std::map<std::string, std::vector<float>> outputs;
    for (const std::string& name : graph.structure().outputs) {
        std::shared_ptr<Mat> out;
        status = instance->GetOutputMat(out, MatConvertParam(), name);
        EXPECT_EQ(status, KRN_OK) << name << ": " << status.message();
        if (!out) continue;
        const float* data = static_cast<const float*>(out->GetData());
        outputs[name].assign(data, data + DimsVectorUtils::Count(out->GetDims()));
    }
    return outputs;
}

TEST(MetalPackedNetworkTest, ConvolutionToArgMaxAgreesWithTheCpuDevice) {
    const std::vector<float> input = nimbo_test::RandomFloats(3 * 6 * 7, 105, -2.0f, 2.0f);
    std::vector<std::string> kernels;
    const auto expected = RunMetalPackedGraph(DEVICE_NAIVE, input, &kernels);
    const auto actual = RunMetalPackedGraph(DEVICE_METAL, input, &kernels);
    // Every layer after the convolution ran as a Metal kernel of its own.
    for (const char* kernel : {"prelu", "add_broadcast", "reduce_mean_axis_1_common", "softmax_common",
                               "argmax_or_min_common"}) {
        EXPECT_NE(std::find(kernels.begin(), kernels.end(), kernel), kernels.end()) << kernel;
    }
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(actual.size(), expected.size());
    // Probabilities within the half tolerance, indices exactly.
    const std::vector<float>& prob = expected.at("prob");
    ASSERT_EQ(actual.at("prob").size(), prob.size());
    for (size_t i = 0; i < prob.size(); ++i) {
        EXPECT_NEAR(actual.at("prob")[i], prob[i], 1e-2f) << i;
    }
    EXPECT_EQ(actual.at("index"), expected.at("index"));
    EXPECT_EQ(expected.at("index").size(), 6u);
}

}  // namespace
}  // namespace krni
