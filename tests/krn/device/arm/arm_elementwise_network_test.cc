#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/test_graph.h"
#include "support/tiny_network.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;

// The element-wise glue of a real network: a per-channel constant bias,
// products, a quotient, a maximum and three activations. Clip serves float
// data only, so the bfloat16 run adds the sigmoid itself.
std::shared_ptr<TestGraphInterpreter> ElementwiseGlueGraph(const DimsVector& dims, bool with_clip) {
    auto g = std::make_shared<TestGraphInterpreter>();
    g->AddInput("in", dims);
    std::vector<float> bias(dims[1]);
    for (size_t c = 0; c < bias.size(); ++c) {
        bias[c] = 0.25f * static_cast<float>(c) - 0.5f;
    }
    nimbo_test::AddBinaryWithConstant(*g, LAYER_ADD, "Add", "bias", "in", "a", {1, dims[1], 1, 1}, bias);
    const auto binary = [&](LayerType type, const std::string& name, const std::vector<std::string>& inputs,
                            const std::string& output) {
        g->AddLayer(type, name, inputs, {output}, std::make_shared<MultidirBroadcastLayerParam>(), name);
    };
    binary(LAYER_MUL, "Mul", {"a", "in"}, "b");
    g->AddLayer(LAYER_SIGMOID, "sigmoid", {"in"}, {"s"}, nullptr, "Sigmoid");
    binary(LAYER_DIV, "Div", {"b", "s"}, "c");
    binary(LAYER_MAXIMUM, "Max", {"c", "in"}, "d");
    g->AddLayer(LAYER_RELU6, "relu6", {"d"}, {"e"}, nullptr, "ReLU6");
    if (with_clip) {
        auto clip = std::make_shared<ClipLayerParam>();
        clip->min = -1.0f;
        clip->max = 0.75f;
        g->AddLayer(LAYER_CLIP, "clip", {"s"}, {"f"}, clip, "Clip");
    }
    binary(LAYER_ADD, "Sum", {"e", with_clip ? "f" : "s"}, "out");
    g->AddOutput("out");
    return g;
}

std::vector<float> RunElementwiseGlue(DeviceType device, Precision precision, const DimsVector& dims,
                                      const std::vector<float>& values) {
    NetworkConfig config;
    config.device_type = device;
    config.precision = precision;
    ModelConfig model;
    Instance instance(config, model);
    Status status = instance.Init(ElementwiseGlueGraph(dims, precision != PRECISION_LOW), {});
    EXPECT_EQ(status, KRN_OK) << status.message();
    if (status != KRN_OK) {
        return {};
    }
    auto mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, dims);
    std::copy(values.begin(), values.end(), static_cast<float*>(mat->GetData()));
    EXPECT_EQ(instance.SetInputMat(mat, MatConvertParam()), KRN_OK);
    EXPECT_EQ(instance.Forward(), KRN_OK);
    std::shared_ptr<Mat> out;
    EXPECT_EQ(instance.GetOutputMat(out), KRN_OK);
    if (!out) {
        return {};
    }
    const float* data = static_cast<const float*>(out->GetData());
    return std::vector<float>(data, data + values.size());
}

TEST(ArmElementwiseNetworkTest, AgreesWithTheCpuDevice) {
    for (const DimsVector& dims : {DimsVector{1, 3, 4, 5}, DimsVector{1, 5, 3, 2}}) {
        std::vector<float> values(DimsVectorUtils::Count(dims));
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = 3.0f * std::sin(0.9f * static_cast<float>(i));
        }
        // bfloat16 keeps 8 significant bits through six steps.
        for (const auto& run : {std::make_pair(PRECISION_HIGH, 1e-6f), std::make_pair(PRECISION_LOW, 5e-2f)}) {
            SCOPED_TRACE(testing::Message() << "C " << dims[1] << " precision " << run.first);
            const std::vector<float> expected = RunElementwiseGlue(DEVICE_NAIVE, run.first, dims, values);
            ASSERT_EQ(expected.size(), values.size());
            const std::vector<float> actual = RunElementwiseGlue(DEVICE_ARM, run.first, dims, values);
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_NEAR(actual[i], expected[i], run.second * std::max(1.0f, std::fabs(expected[i]))) << i;
            }
        }
    }
}

}  // namespace
}  // namespace krni
