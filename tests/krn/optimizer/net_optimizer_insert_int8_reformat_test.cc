/*
 * Runs the pass that places a conversion layer wherever int8 and float layers share a blob. The
 * graphs cover a float producer, an int8 producer together with a model input read by both kinds,
 * and a network without int8 layers. RunPass sets up a device, asks the pass for support and then
 * rewrites the graph in place. The tests then follow the blob names, which show the side that was
 * rewired.
 */
#include "krn/optimizer/net_optimizer_insert_int8_reformat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "optimizer_test_kit.h"
#include "support/test_graph.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;
using optimizer_test::ExpectReformat;
using optimizer_test::Layer;
using optimizer_test::LayerNames;
using optimizer_test::Pass;
using optimizer_test::ScopedDevice;
typedef std::vector<std::string> Names;

std::shared_ptr<LayerParam> Int8() {
    auto param = std::make_shared<LayerParam>();
    param->quantized = true;
    return param;
}

Status RunPass(DeviceType type, TestGraphInterpreter& graph) {
    // The object lives until the function returns, so the device covers both IsSupported and
    // Optimize.
    ScopedDevice device(type);
    NetworkConfig config;
    config.device_type = type;
    EXPECT_TRUE(Pass("net_optimizer_insert_int8_reformat")->IsSupported(config));
    return Pass("net_optimizer_insert_int8_reformat")->Optimize(&graph.structure(), &graph.resource());
}

TEST(Int8PassTest, FloatProducerWritesTheFloatCopy) {
    TestGraphInterpreter g;
    g.AddInput("x", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "prod", {"x"}, {"p"});
    g.AddLayer(LAYER_CONVOLUTION, "q1", {"p"}, {"a"}, Int8());
    g.AddLayer(LAYER_CONVOLUTION, "q2", {"p"}, {"b"}, Int8());
    g.AddLayer(LAYER_RESHAPE, "f", {"p"}, {"c"});
    ASSERT_EQ(RunPass(DEVICE_ARM, g), KRN_OK);
    // One conversion serves both q1 and q2. It stands right behind the producer, so its output is
    // ready before either of them runs.
    EXPECT_EQ(LayerNames(g.structure()), (Names{"prod", "prod_int8_reformat", "q1", "q2", "f"}));
    const LayerInfo& reformat = Layer(g.structure(), "prod_int8_reformat");
    ExpectReformat(reformat, DATA_TYPE_FLOAT, DATA_TYPE_INT8, DATA_FORMAT_NC4HW4, DATA_FORMAT_NHWC4);
    EXPECT_EQ(reformat.inputs, Names{"p_int8_reformat"});
    EXPECT_EQ(reformat.outputs, Names{"p"});
    // The producer now writes the new blob and the conversion writes p. The int8 readers keep
    // their input name, and the float reader f has to move to the new blob.
    EXPECT_EQ(Layer(g.structure(), "prod").outputs, Names{"p_int8_reformat"});
    EXPECT_EQ(Layer(g.structure(), "q1").inputs, Names{"p"});
    EXPECT_EQ(Layer(g.structure(), "q2").inputs, Names{"p"});
    EXPECT_EQ(Layer(g.structure(), "f").inputs, Names{"p_int8_reformat"});
    EXPECT_EQ(g.structure().blobs.count("p_int8_reformat"), 1u);
}

TEST(Int8PassTest, Int8ProducerAndMixedModelInput) {
    TestGraphInterpreter g;
    g.AddInput("x", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "q", {"x"}, {"a"}, Int8());
    // f is a float layer reading two blobs that int8 layers read too: a, written by q, and the
    // model input x. It therefore needs two conversions.
    g.AddLayer(LAYER_RESHAPE, "f", {"a", "x"}, {"b"});
    g.AddLayer(LAYER_CONVOLUTION, "q2", {"a"}, {"c"}, Int8());
    // Already a conversion: never given one of its own.
    g.AddLayer(LAYER_REFORMAT, "existing", {"b"}, {"d"}, std::make_shared<ReformatLayerParam>());
    g.AddLayer(LAYER_CONVOLUTION, "q3", {"d"}, {"e"}, Int8());
    ASSERT_EQ(RunPass(DEVICE_NAIVE, g), KRN_OK);
    // A model input has no producer to name the conversion after, so the blob's name is used with
    // a suffix, and the layer goes to the front.
    EXPECT_EQ(LayerNames(g.structure()),
              (Names{"x_int8_reformat__from_model_input__", "q", "q_int8_reformat", "f", "q2", "existing", "q3"}));
    const LayerInfo& from_input = Layer(g.structure(), "x_int8_reformat__from_model_input__");
    // The model input counts as int8 here and f gets a float copy. Both formats stay automatic on
    // this device, while the ARM test expects NC4HW4 and NHWC4.
    ExpectReformat(from_input, DATA_TYPE_INT8, DATA_TYPE_FLOAT, DATA_FORMAT_AUTO, DATA_FORMAT_AUTO);
    EXPECT_EQ(from_input.inputs, Names{"x"});
    EXPECT_EQ(from_input.outputs, Names{"x_int8_reformat"});
    const LayerInfo& after_q = Layer(g.structure(), "q_int8_reformat");
    EXPECT_EQ(after_q.inputs, Names{"a"});
    EXPECT_EQ(after_q.outputs, Names{"a_int8_reformat"});
    EXPECT_EQ(Layer(g.structure(), "q").inputs, Names{"x"});
    EXPECT_EQ(Layer(g.structure(), "q").outputs, Names{"a"});
    // As in the first test, the original names stay with the int8 layers and the float reader
    // moves to the copies.
    EXPECT_EQ(Layer(g.structure(), "f").inputs, (Names{"a_int8_reformat", "x_int8_reformat"}));
    EXPECT_EQ(Layer(g.structure(), "q2").inputs, Names{"a"});
    // q3 is int8 and reads d straight from the existing conversion, with nothing placed between
    // them.
    EXPECT_EQ(Layer(g.structure(), "q3").inputs, Names{"d"});
}

TEST(Int8PassTest, FloatNetworksAndOtherDevicesAreLeftAlone) {
    TestGraphInterpreter g;
    // Neither layer has a quantized param, so there is no border between int8 and float to
    // convert.
    g.AddLayer(LAYER_CONVOLUTION, "a", {"x"}, {"y"});
    g.AddLayer(LAYER_RESHAPE, "b", {"y"}, {"z"});
    ASSERT_EQ(RunPass(DEVICE_NAIVE, g), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()), (Names{"a", "b"}));
    NetworkConfig metal;
    metal.device_type = DEVICE_METAL;
    EXPECT_FALSE(Pass("net_optimizer_insert_int8_reformat")->IsSupported(metal));
    EXPECT_EQ(Pass("net_optimizer_insert_int8_reformat")->Optimize(nullptr, nullptr), KRNERR_INVALID_MODEL);
}

}  // namespace
}  // namespace krni
