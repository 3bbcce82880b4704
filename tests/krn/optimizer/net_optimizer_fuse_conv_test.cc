/*
 * Runs the passes that fold the layers behind a convolution into its parameters: one folds
 * activations, the other quantized additions and the activations around them. Each table row
 * builds a tail behind the same convolution, runs one pass for one device id, and compares the
 * remaining layers and the convolution's activation type, fusion type, inputs and outputs. Folding
 * depends on who else reads the convolution's output, so several rows differ just in that. A
 * second test holds convolutions and additions that must stay apart, and null arguments.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "optimizer_test_kit.h"
#include "support/test_graph.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;
using optimizer_test::Layer;
using optimizer_test::LayerNames;
using optimizer_test::Pass;
typedef std::vector<std::string> Names;

// The defaults give a 1x1 kernel without padding, the shape the add pass accepts; the refusal test
// overrides one of them at a time.
std::shared_ptr<ConvLayerParam> Conv(bool quantized, int kernel = 1, int pad = 0) {
    auto param = std::make_shared<ConvLayerParam>();
    param->quantized = quantized;
    param->kernels = {kernel, kernel};
    param->strides = {1, 1};
    param->pads = {pad, pad, pad, pad};
    return param;
}

// Marks an addition as int8. The float addition in the refusal test is built with a null param
// instead.
std::shared_ptr<LayerParam> Quantized() {
    auto param = std::make_shared<LayerParam>();
    param->quantized = true;
    return param;
}

// One graph tail and the state expected after the pass. activation is 1 for a folded Relu and 256
// for a folded Sigmoid with Mul. fusion is 1 when the addition is folded with no activation before
// it and 2 when an activation was folded first. Both stay 0 when nothing folds.
struct FusionCase {
    const char* what;
    const char* pass;
    int device;
    std::function<void(TestGraphInterpreter&)> build;
    Names layers;
    int activation;
    int fusion;
    Names conv_inputs;
    Names conv_outputs;
};

TEST(NetOptimizerFuseConvTest, FoldsOnlyWhatTheConvolutionAloneFeeds) {
    const char* post = "net_optimizer_fuse_conv_post";
    const char* add = "net_optimizer_fuse_conv_add";
    const FusionCase cases[] = {
        {"relu folds",
         post,
         0x0,
         [](TestGraphInterpreter& g) { g.AddLayer(LAYER_RELU, "relu", {"c"}, {"r"}); },
         {"conv"},
         1,
         0,
         {"x"},
         {"r"}},
        {"conv output read later",
         post,
         0x0,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_RELU, "relu", {"c"}, {"r"});
             // The addition reads c as well as r. Folding the Relu would leave no layer that
             // writes c, so the convolution keeps its output.
             g.AddLayer(LAYER_ADD, "add", {"r", "c"}, {"s"});
         },
         {"conv", "relu", "add"},
         0,
         0,
         {"x"},
         {"c"}},
        {"conv output is a network output",
         post,
         0x0,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_RELU, "relu", {"c"}, {"r"});
             // Just the Relu reads c, but a network output has to remain available under its own
             // name, which blocks the fold in the same way as a second reader.
             g.AddOutput("c");
         },
         {"conv", "relu"},
         0,
         0,
         {"x"},
         {"c"}},
        {"second relu stays",
         post,
         0x0,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_RELU, "relu", {"c"}, {"r"});
             // The convolution takes one activation. After the first fold it writes r, and relu2
             // goes on reading r as a layer of its own.
             g.AddLayer(LAYER_RELU, "relu2", {"r"}, {"r2"});
         },
         {"conv", "relu2"},
         1,
         0,
         {"x"},
         {"r"}},
        {"relu of another blob",
         post,
         0x0,
         [](TestGraphInterpreter& g) { g.AddLayer(LAYER_RELU, "relu", {"y"}, {"r"}); },
         {"conv", "relu"},
         0,
         0,
         {"x"},
         {"c"}},
        {"sigmoid times input",
         post,
         0x20,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_SIGMOID, "sig", {"c"}, {"s"});
             // c has two readers here, but both belong to the pattern m = c * sigmoid(c). The two
             // layers therefore fold together and the convolution writes m.
             g.AddLayer(LAYER_MUL, "mul", {"c", "s"}, {"m"});
         },
         {"conv"},
         256,
         0,
         {"x"},
         {"m"}},
        {"mul inputs swapped",
         post,
         0x20,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_SIGMOID, "sig", {"c"}, {"s"});
             // The product is the same, but the pattern is matched by position: the convolution's
             // output has to be the first input of the Mul.
             g.AddLayer(LAYER_MUL, "mul", {"s", "c"}, {"m"});
         },
         {"conv", "sig", "mul"},
         0,
         0,
         {"x"},
         {"c"}},
        // Run after the 0x20 rows: entries of an earlier device must be gone.
        {"0x1060 folds no relu6",
         post,
         0x1060,
         [](TestGraphInterpreter& g) { g.AddLayer(LAYER_RELU6, "relu6", {"c"}, {"r"}); },
         {"conv", "relu6"},
         0,
         0,
         {"x"},
         {"c"}},
        {"0x1060 folds no sigmoid",
         post,
         0x1060,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_SIGMOID, "sig", {"c"}, {"s"});
             // This tail folds for 0x20 in an earlier row, so the set of foldable activations
             // depends on the device.
             g.AddLayer(LAYER_MUL, "mul", {"c", "s"}, {"m"});
         },
         {"conv", "sig", "mul"},
         0,
         0,
         {"x"},
         {"c"}},
        {"0x1060 folds relu",
         post,
         0x1060,
         [](TestGraphInterpreter& g) { g.AddLayer(LAYER_RELU, "relu", {"c"}, {"r"}); },
         {"conv"},
         1,
         0,
         {"x"},
         {"r"}},
        {"int8 add folds",
         add,
         0x0,
         [](TestGraphInterpreter& g) {
             // The other operand y becomes a second input of the convolution, which then reads {x,
             // y} and writes s.
             g.AddLayer(LAYER_ADD, "add", {"c", "y"}, {"s"}, Quantized());
         },
         {"conv"},
         0,
         1,
         {"x", "y"},
         {"s"}},
        {"int8 add after a folded relu",
         add,
         0x20,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_RELU, "relu", {"c"}, {"r"});
             // The add pass folds the Relu as well, in the same call, and then the addition. The
             // operand y stands first here, so the order of the addition's inputs does not matter;
             // y still goes behind x in the convolution's inputs.
             g.AddLayer(LAYER_ADD, "add", {"y", "r"}, {"s"}, Quantized());
         },
         {"conv"},
         1,
         2,
         {"x", "y"},
         {"s"}},
        {"relu after the int8 add",
         add,
         0x0,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_ADD, "add", {"c", "y"}, {"s"}, Quantized());
             // The addition folds first and the convolution writes s; the Relu reading s then
             // folds too and the output becomes r. The activation is 1 as in the row before, and
             // fusion 1 instead of 2 tells the two orders apart.
             g.AddLayer(LAYER_RELU, "relu", {"s"}, {"r"});
         },
         {"conv"},
         1,
         1,
         {"x", "y"},
         {"r"}},
        {"add of the conv output twice",
         add,
         0x0,
         [](TestGraphInterpreter& g) {
             // Both operands are the convolution's own output, so no separate blob is left to
             // become its second input.
             g.AddLayer(LAYER_ADD, "add", {"c", "c"}, {"s"}, Quantized());
         },
         {"conv", "add"},
         0,
         0,
         {"x"},
         {"c"}},
        {"add with a stored operand",
         add,
         0x0,
         [](TestGraphInterpreter& g) {
             g.AddLayer(LAYER_ADD, "add", {"c", "y"}, {"s"}, Quantized());
             // An entry under the addition's name in the resources is enough to block the fold,
             // even though this one holds no data.
             g.resource().layer_resources["add"] = std::make_shared<LayerResource>();
         },
         {"conv", "add"},
         0,
         0,
         {"x"},
         {"c"}},
    };
    for (const FusionCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraphInterpreter g;
        g.AddInput("x", {1, 4, 8, 8});
        // The add rows need a quantized convolution, while the post rows need a float one, because
        // a quantized convolution keeps its Sigmoid and Mul. Converting to std::string makes this
        // compare the text and not the pointers.
        const bool int8 = std::string(c.pass) == add;
        g.AddLayer(LAYER_CONVOLUTION, "conv", {"x"}, {"c"}, Conv(int8));
        c.build(g);
        NetworkConfig config;
        config.device_type = static_cast<DeviceType>(c.device);
        // Optimize receives no config, so the device of the row reaches the pass through this
        // call, which has to come first.
        ASSERT_TRUE(Pass(c.pass)->IsSupported(config));
        ASSERT_EQ(Pass(c.pass)->Optimize(&g.structure(), &g.resource()), KRN_OK);
        EXPECT_EQ(LayerNames(g.structure()), c.layers);
        const LayerInfo& conv = Layer(g.structure(), "conv");
        auto* param = dynamic_cast<ConvLayerParam*>(conv.param.get());
        EXPECT_EQ(param->activation_type, c.activation);
        EXPECT_EQ(param->fusion_type, c.fusion);
        EXPECT_EQ(conv.inputs, c.conv_inputs);
        EXPECT_EQ(conv.outputs, c.conv_outputs);
    }
}

TEST(NetOptimizerFuseConvTest, RefusedConvolutions) {
    struct Case {
        const char* what;
        std::shared_ptr<ConvLayerParam> conv;
        bool add_quantized;
    };
    // Each row breaks one condition of the int8 fold: kernel size, padding, or a quantized
    // addition.
    const Case cases[] = {
        {"3x3 kernel", Conv(true, 3), true},
        {"padded", Conv(true, 1, 1), true},
        {"float add", Conv(true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraphInterpreter g;
        g.AddLayer(LAYER_CONVOLUTION, "conv", {"x"}, {"c"}, c.conv);
        g.AddLayer(LAYER_ADD, "add", {"c", "y"}, {"s"}, c.add_quantized ? Quantized() : nullptr);
        ASSERT_EQ(Pass("net_optimizer_fuse_conv_add")->Optimize(&g.structure(), &g.resource()), KRN_OK);
        EXPECT_EQ(LayerNames(g.structure()), (Names{"conv", "add"}));
    }

    // A quantized convolution keeps its Sigmoid and Mul.
    TestGraphInterpreter g;
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"x"}, {"c"}, Conv(true));
    g.AddLayer(LAYER_SIGMOID, "sig", {"c"}, {"s"});
    g.AddLayer(LAYER_MUL, "mul", {"c", "s"}, {"m"});
    NetworkConfig config;
    // DEVICE_ARM is 0x20, the id for which the table folds this same tail behind a float
    // convolution. Quantization is thus the one thing that keeps the layers here.
    config.device_type = DEVICE_ARM;
    ASSERT_TRUE(Pass("net_optimizer_fuse_conv_post")->IsSupported(config));
    ASSERT_EQ(Pass("net_optimizer_fuse_conv_post")->Optimize(&g.structure(), &g.resource()), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()), (Names{"conv", "sig", "mul"}));

    // Null pointers have to produce an error status instead of being dereferenced.
    EXPECT_EQ(Pass("net_optimizer_fuse_conv_post")->Optimize(nullptr, nullptr), KRNERR_INVALID_MODEL);
    EXPECT_EQ(Pass("net_optimizer_fuse_conv_add")->Optimize(nullptr, nullptr), KRNERR_INVALID_MODEL);
}

}  // namespace
}  // namespace krni
