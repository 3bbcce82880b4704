// What a user meets with the ncnn files they bring: messages that name the
// cause, reverse channel shuffles and fused activations, on both devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/net_structure.h"
#include "support/ncnn_net.h"
#include "support/test_values.h"

namespace krni {
namespace ncnn {
namespace {

using nimbo_test::CreateNcnnInstance;
using nimbo_test::DeviceRun;
using nimbo_test::NcnnInstance;
using nimbo_test::WeightBytes;

const DeviceType kDevices[] = {DEVICE_NAIVE, DEVICE_ARM};
const std::string kNoWeights(4, '\0');

// Output "out" of one Forward of the model on the device, with the input
// "data" of the dims and values; empty (and a test failure) when it fails.
std::vector<float> RunOut(const std::string& param, const std::string& weights, DeviceType device,
                          const DimsVector& dims, const std::vector<float>& input) {
    NcnnInstance made = CreateNcnnInstance(param, weights, device, PRECISION_HIGH, {{"data", dims}});
    EXPECT_NE(made.instance, nullptr) << made.status.description();
    if (!made.instance) {
        return {};
    }
    const DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, {{"data", input}});
    EXPECT_EQ(run.status, KRN_OK) << run.status.description();
    auto out = run.outputs.find("out");
    return out == run.outputs.end() ? std::vector<float>() : out->second;
}

// An ncnn file of an Input line "data" and one layer line.
std::string OneLayerFile(const std::string& line) {
    return "7767517\n2 2\nInput data 0 1 data\n" + line;
}

// Each wrong file's status names the input, the layer or the parameter.
TEST(NCNNUserFileTest, WrongFilesNameTheirCause) {
    const std::string conv_weights = WeightBytes().Filter(std::vector<float>(27, 0.5f)).str();
    const struct {
        const char* what;
        std::string line;  // after the Input line
        std::string weights;
        InputShapesMap shapes;
        int code;
        const char* message;
    } cases[] = {
        {"input without dims",
         "Convolution c 1 1 data out 0=1 1=3 6=27\n",
         conv_weights,
         {},
         KRNERR_PARAM_ERR,
         "input data has no dims: pass its shape in the input shapes"},
        {"unknown layer",
         "Swish act 1 1 data out\n",
         kNoWeights,
         {},
         KRNERR_INVALID_NETCFG,
         "layer act (Swish): this ncnn layer type is not supported"},
        {"int8 convolution",
         "Convolution c 1 1 data out 0=1 1=3 6=27 8=1\n",
         conv_weights,
         {},
         KRNERR_INVALID_NETCFG,
         "layer c (Convolution): ncnn conv int8 is not supported now"},
        {"fused mish",
         "Convolution c 1 1 data out 0=1 1=3 6=27 9=5\n",
         conv_weights,
         {},
         KRNERR_INVALID_NETCFG,
         "layer c (Convolution): ncnn activation type 5 (mish) is not supported now"},
        {"fused clip without bounds",
         "Convolution c 1 1 data out 0=1 1=3 6=27 9=3\n",
         conv_weights,
         {},
         KRNERR_INVALID_NETCFG,
         "layer c (Convolution): ncnn activation type 3 (clip) needs 2 parameters in id 10"},
        {"square",
         "UnaryOp sq 1 1 data out 0=4\n",
         kNoWeights,
         {},
         KRNERR_INVALID_NETCFG,
         "layer sq (UnaryOp): ncnn UnaryOp operation 4 (square) is not supported now"},
        {"binary op with a scalar",
         "BinaryOp b 1 1 data out 0=0 1=1 2=2\n",
         kNoWeights,
         {},
         KRNERR_INVALID_NETCFG,
         "layer b (BinaryOp): ncnn BinaryOp 0 with a scalar operand (1=1) is not supported now"},
        {"binary op of an operation without a layer",
         "BinaryOp b 2 1 data data out 0=10\n",
         kNoWeights,
         {},
         KRNERR_INVALID_NETCFG,
         "layer b (BinaryOp): ncnn BinaryOp operation 10 (atan2) is not supported now"},
        {"weights cut short",
         "Convolution c 1 1 data out 0=1 1=3 6=27\n",
         WeightBytes().Filter({1, 2, 3}).str(),
         {},
         KRNERR_INVALID_CONTENT,
         "layer c (Convolution): model content is invalid: its weights are cut short or of a size out of range"},
        {"input of too few dims",
         "Convolution c 1 1 data out 0=1 1=3 6=27\n",
         conv_weights,
         {{"data", {1, 3}}},
         KRNERR_PARAM_ERR,
         "ConvLayer c: input has too few dims"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        NcnnInstance net = CreateNcnnInstance(OneLayerFile(c.line), c.weights, DEVICE_NAIVE, PRECISION_HIGH, c.shapes);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(net.instance, nullptr);
        EXPECT_EQ(net.status.code(), c.code);
        EXPECT_EQ(net.status.message(), c.message);
        // The missing dims are the first complaint, before any layer's.
        if (std::string(c.what) == "input without dims") {
            EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        }
    }
}

// A file without an Input line: the missing producer is the one complaint,
// logged once, on every device; no graph pass stumbles over it first.
TEST(NCNNUserFileTest, MissingInputLineIsTheOnlyComplaint) {
    const std::string param = "7767517\n1 2\nConvolution c 1 1 data out 0=1 1=3 6=27\n";
    const std::string weights = WeightBytes().Filter(std::vector<float>(27, 0.5f)).str();
    for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM, DEVICE_METAL}) {
        SCOPED_TRACE(static_cast<int>(device));
        ::testing::internal::CaptureStderr();
        NcnnInstance net = CreateNcnnInstance(param, weights, device, PRECISION_HIGH);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(net.instance, nullptr);
        EXPECT_EQ(net.status.code(), KRNERR_PARAM_ERR);
        EXPECT_EQ(net.status.message(), "layer c (Convolution): blob data is read but never written");
        EXPECT_NE(log.find("blob data is read but never written\n"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

// Channels of a 1 x C x 2 x 3 input after a reverse shuffle of `group`,
// written out by hand: reverse of group g is the forward shuffle of C / g.
TEST(NCNNUserFileTest, ReverseShuffleChannel) {
    const struct {
        int channels, group;
        std::vector<int> order;
    } cases[] = {
        {6, 2, {0, 2, 4, 1, 3, 5}},
        {6, 3, {0, 3, 1, 4, 2, 5}},
        {12, 2, {0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11}},
        {12, 3, {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}},
    };
    const int plane = 6;
    for (DeviceType device : kDevices) {
        for (const auto& c : cases) {
            SCOPED_TRACE("device " + std::to_string(device) + ", " + std::to_string(c.channels) + " channels, group " +
                         std::to_string(c.group));
            std::vector<float> input(static_cast<size_t>(c.channels) * plane);
            for (size_t i = 0; i < input.size(); ++i) {
                input[i] = static_cast<float>(i);
            }
            const DimsVector dims = {1, c.channels, 2, 3};
            const std::string group = std::to_string(c.group);
            const std::vector<float> got = RunOut(OneLayerFile("ShuffleChannel s 1 1 data out 0=" + group + " 1=1\n"),
                                                  kNoWeights, device, dims, input);
            ASSERT_EQ(got.size(), input.size());
            for (int o = 0; o < c.channels; ++o) {
                for (int p = 0; p < plane; ++p) {
                    EXPECT_EQ(got[o * plane + p], input[c.order[o] * plane + p]) << "channel " << o;
                }
            }
            // Forward, then reverse with the same group: the identity.
            const std::string round_trip =
                "7767517\n3 3\nInput data 0 1 data\nShuffleChannel f 1 1 data mid 0=" + group +
                "\nShuffleChannel r 1 1 mid out 0=" + group + " 1=1\n";
            EXPECT_EQ(RunOut(round_trip, kNoWeights, device, dims, input), input);
        }
        // A group that does not divide the channels is refused when the
        // channel count is known.
        NcnnInstance odd = CreateNcnnInstance(OneLayerFile("ShuffleChannel s 1 1 data out 0=4 1=1\n"), kNoWeights,
                                              device, PRECISION_HIGH, {{"data", {1, 6, 2, 3}}});
        EXPECT_EQ(odd.instance, nullptr);
        EXPECT_EQ(odd.status.code(), KRNERR_PARAM_ERR);
        EXPECT_EQ(odd.status.message(), "ShuffleLayer s: channels are no multiple of the reverse group 4");
    }
}

// A layer line of an ncnn file with its output blob `output` (3 input
// channels, 4 output channels, 3 x 3 kernels where there are kernels).
struct LayerLine {
    const char* head;  // type and name
    const char* params;
    std::string weights;
};

std::string Line(const LayerLine& layer, const std::string& output, const std::string& extra) {
    return std::string(layer.head) + " 1 1 data " + output + " " + layer.params + (extra.empty() ? "" : " " + extra) +
           "\n";
}

// Every ncnn fused activation the engine has a layer for gives what the same
// net gives with a separate activation line, on each device; ncnn's code 2
// (leaky ReLU) is never the engine's ReLU6.
TEST(NCNNUserFileTest, FusedActivationsEqualSeparateLines) {
    const std::vector<float> filter = nimbo_test::RandomFloats(108, 7, -1.0f, 1.0f);
    const std::vector<float> bias = {0.5f, -0.5f, 1.0f, 0.0f};
    const std::string conv_weights = WeightBytes().Filter(filter).Floats(bias).str();
    const LayerLine layers[] = {
        {"Convolution conv", "0=4 1=3 4=1 5=1 6=108", conv_weights},
        {"ConvolutionDepthWise conv", "0=3 1=3 4=1 5=1 6=27 7=3",
         WeightBytes().Filter(std::vector<float>(filter.begin(), filter.begin() + 27)).Floats({0, 1, -1}).str()},
        {"Deconvolution conv", "0=4 1=3 3=2 5=1 6=108", conv_weights},
        {"InnerProduct conv", "0=4 1=1 2=3072",
         WeightBytes().Filter(nimbo_test::RandomFloats(3072, 8, -0.2f, 0.2f)).Floats(bias).str()},
    };
    const struct {
        const char* fused;
        const char* separate;
    } activations[] = {
        {"9=1", "ReLU act 1 1 c out"},
        {"9=2 -23310=1,0.1", "ReLU act 1 1 c out 0=0.1"},
        {"9=3 -23310=2,0,6", "Clip act 1 1 c out 0=0 1=6"},
        {"9=3 -23310=2,-1,1.5", "Clip act 1 1 c out 0=-1 1=1.5"},
        {"9=4", "Sigmoid act 1 1 c out"},
        {"9=6 -23310=2,0.2,0.5", "HardSwish act 1 1 c out 0=0.2 1=0.5"},
    };
    const DimsVector dims = {1, 3, 16, 16};
    const std::vector<float> input = nimbo_test::RandomFloats(3 * 16 * 16, 9, -2.0f, 2.0f);
    for (const auto& layer : layers) {
        for (const auto& activation : activations) {
            SCOPED_TRACE(std::string(layer.head) + " " + activation.fused);
            const std::string fused = OneLayerFile(Line(layer, "out", activation.fused));
            const std::string separate =
                "7767517\n3 3\nInput data 0 1 data\n" + Line(layer, "c", "") + activation.separate + "\n";
            const std::vector<float> want = RunOut(separate, layer.weights, DEVICE_NAIVE, dims, input);
            ASSERT_FALSE(want.empty());
            for (DeviceType device : kDevices) {
                const std::vector<float> got = RunOut(fused, layer.weights, device, dims, input);
                const int64_t bad = nimbo_test::FirstDisagreement(want, got, nimbo_test::DeviceTolerance(false));
                EXPECT_EQ(bad, -1) << "device " << device << ": "
                                   << (bad >= 0 && bad < int64_t(got.size())
                                           ? std::to_string(got[bad]) + " for " + std::to_string(want[bad])
                                           : "sizes differ");
            }
        }
    }
    // Clip [0, 6] stays in the convolution as the engine's ReLU6; a leaky
    // ReLU follows it as a layer of its own that takes over its output.
    NcnnInstance relu6 = CreateNcnnInstance(OneLayerFile(Line(layers[0], "out", "9=3 -23310=2,0,6")), conv_weights,
                                            DEVICE_NAIVE, PRECISION_HIGH, {{"data", dims}});
    const NetStructure* relu6_net = relu6.krn->GetNetStructure();
    ASSERT_EQ(relu6_net->layers.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<ConvLayerParam>(relu6_net->layers[0]->param)->activation_type, 2);
    NcnnInstance leaky = CreateNcnnInstance(OneLayerFile(Line(layers[0], "out", "9=2 -23310=1,0.1")), conv_weights,
                                            DEVICE_NAIVE, PRECISION_HIGH, {{"data", dims}});
    const NetStructure* leaky_net = leaky.krn->GetNetStructure();
    ASSERT_EQ(leaky_net->layers.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<ConvLayerParam>(leaky_net->layers[0]->param)->activation_type, 0);
    EXPECT_EQ(leaky_net->layers[0]->outputs, std::vector<std::string>({"out_before_activation"}));
    EXPECT_EQ(leaky_net->layers[1]->type, LAYER_PRELU);
    EXPECT_EQ(leaky_net->layers[1]->name, "conv_activation");
    EXPECT_EQ(leaky_net->layers[1]->outputs, std::vector<std::string>({"out"}));
    EXPECT_EQ(leaky_net->outputs, std::set<std::string>({"out"}));
}

}  // namespace
}  // namespace ncnn
}  // namespace krni
