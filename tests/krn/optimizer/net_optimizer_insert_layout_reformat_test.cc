/*
 * Runs the pass that inserts a Reformat wherever a layer would read a blob in a format it does not
 * run in. The fixture gives an ARM device a list of formats per layer type, and Run hands the
 * model input's format to the pass through the config before rewriting g. The tests follow layer
 * and blob names to see which readers were redirected, and compare snapshots where nothing may
 * change. The last one asks the pass directly for the formats of a device that is not registered.
 */
#include "krn/optimizer/net_optimizer_insert_layout_reformat.h"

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
using optimizer_test::Snapshot;
typedef std::vector<std::string> Names;

// Convolutions run packed, Reshape plain, Add either way; Softmax has no format.
class LayoutPassTest : public testing::Test {
protected:
    LayoutPassTest() : device_(DEVICE_ARM) {
        device_->layouts[LAYER_CONVOLUTION] = {DATA_FORMAT_NC4HW4};
        device_->layouts[LAYER_RESHAPE] = {DATA_FORMAT_NCHW};
        // With two formats listed, an Add can follow one of its producers. The types with a single
        // entry force a conversion when their input differs.
        device_->layouts[LAYER_ADD] = {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW};
    }

    Status Run(DataFormat data_format) {
        NetworkConfig config;
        config.device_type = DEVICE_ARM;
        // The input format travels in the config, which IsSupported receives and Optimize does
        // not, so the two calls must keep this order.
        config.data_format = data_format;
        EXPECT_TRUE(Pass("net_optimizer_insert_layout_reformat")->IsSupported(config));
        return Pass("net_optimizer_insert_layout_reformat")->Optimize(&g.structure(), &g.resource());
    }

    ScopedDevice device_;
    TestGraphInterpreter g;
};

TEST_F(LayoutPassTest, ModelInputInAnotherFormatGetsAReformatFirst) {
    g.AddInput("data", {1, 3, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"data"}, {"c"});
    ASSERT_EQ(Run(DATA_FORMAT_NCHW), KRN_OK);
    // The number in the name goes with the target format: 4 for NC4HW4 here, 0 for NCHW in the
    // next test. The suffix marks a conversion placed in front of the network and not behind a
    // layer.
    EXPECT_EQ(LayerNames(g.structure()), (Names{"data_4_layout_reformat__from_model_input__", "conv"}));
    const LayerInfo& reformat = Layer(g.structure(), "data_4_layout_reformat__from_model_input__");
    ExpectReformat(reformat, DATA_TYPE_AUTO, DATA_TYPE_AUTO, DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4);
    EXPECT_EQ(reformat.inputs, Names{"data"});
    EXPECT_EQ(reformat.outputs, Names{"data_4_layout_reformat"});
    EXPECT_EQ(Layer(g.structure(), "conv").inputs, Names{"data_4_layout_reformat"});
    EXPECT_EQ(g.structure().blobs.count("data_4_layout_reformat"), 1u);

    // The device's own format for the input (automatic): nothing to convert.
    TestGraphInterpreter plain;
    plain.AddInput("data", {1, 3, 8, 8});
    plain.AddLayer(LAYER_CONVOLUTION, "conv", {"data"}, {"c"});
    // Replacing g drops the rewritten graph, while the fixture's device and its formats stay in
    // force for the second run.
    g = plain;
    ASSERT_EQ(Run(DATA_FORMAT_AUTO), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()), Names{"conv"});
}

TEST_F(LayoutPassTest, OnlyReadersOfAnotherFormatAreRedirected) {
    g.AddInput("data", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "conv1", {"data"}, {"c1"});
    // c1 is read twice by one layer. Both inputs have to move to the same converted blob, with a
    // single Reformat behind conv1.
    g.AddLayer(LAYER_RESHAPE, "plain", {"c1", "c1"}, {"p"});
    g.AddLayer(LAYER_CONVOLUTION, "conv2", {"c1"}, {"c2"});
    // Reads a packed and a plain blob: keeps the first producer's format.
    g.AddLayer(LAYER_ADD, "add", {"c2", "p"}, {"s"});
    // A folded constant: keeps its place, gets no format.
    g.AddLayer(LAYER_RESHAPE, "const", {"w"}, {"k"});
    g.resource().const_layer_names.insert("const");
    // k is stored data, so conv3 goes on reading it directly, although a Reshape that took part
    // would write the plain format.
    g.AddConstant("k", {1}, {1.0f});
    g.AddLayer(LAYER_CONVOLUTION, "conv3", {"k", "s"}, {"o"});
    ASSERT_EQ(Run(DATA_FORMAT_AUTO), KRN_OK);

    // Three blobs cross between formats, and each Reformat follows the layer whose output it
    // converts: c1 for plain, c2 for add, and s back to packed for conv3.
    EXPECT_EQ(LayerNames(g.structure()),
              (Names{"conv1", "conv1_0_layout_reformat", "plain", "conv2", "conv2_0_layout_reformat", "add",
                     "add_4_layout_reformat", "const", "conv3"}));
    const LayerInfo& to_plain = Layer(g.structure(), "conv1_0_layout_reformat");
    ExpectReformat(to_plain, DATA_TYPE_AUTO, DATA_TYPE_AUTO, DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW);
    EXPECT_EQ(to_plain.inputs, Names{"c1"});
    EXPECT_EQ(to_plain.outputs, Names{"c1_0_layout_reformat"});
    EXPECT_EQ(Layer(g.structure(), "plain").inputs, (Names{"c1_0_layout_reformat", "c1_0_layout_reformat"}));
    // conv2 runs packed like conv1, so it still reads c1 itself.
    EXPECT_EQ(Layer(g.structure(), "conv2").inputs, Names{"c1"});
    // plain comes before conv2, so add runs plain and conv2's output is converted.
    EXPECT_EQ(Layer(g.structure(), "add").inputs, (Names{"c2_0_layout_reformat", "p"}));
    EXPECT_EQ(Layer(g.structure(), "conv3").inputs, (Names{"k", "s_4_layout_reformat"}));
}

TEST_F(LayoutPassTest, FailureLeavesTheStructureAsItWas) {
    g.AddInput("data", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"data"}, {"c"});
    // The fixture lists no format for Softmax, so the pass fails at this layer, after it has dealt
    // with the input and the convolution.
    g.AddLayer(LAYER_SOFTMAX, "softmax", {"c"}, {"s"});
    const auto before = Snapshot(g.structure());
    // Capturing has to start before Run, because the test checks the logged text as well as the
    // returned status.
    testing::internal::CaptureStderr();
    Status status = Run(DATA_FORMAT_NCHW);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    // Named by the layer and its type: the graph's layers carry no type text.
    EXPECT_EQ(status.message(), "layer softmax (Softmax) has no implementation on device 0x20");
    EXPECT_NE(log.find("layer softmax (Softmax) has no implementation on device 0x20"), std::string::npos);
    // The model input's Reformat was wired before the failure; none of it stays.
    EXPECT_EQ(Snapshot(g.structure()), before);
}

TEST_F(LayoutPassTest, QuantizedNetworksAndOtherDevicesAreLeftAlone) {
    g.AddInput("data", {1, 4, 8, 8});
    // One quantized layer is enough to stop the pass. With the flag unset, the NCHW input would
    // get a Reformat in front of conv, as in the first test.
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"data"}, {"c"}).param->quantized = true;
    g.AddLayer(LAYER_RESHAPE, "plain", {"c"}, {"p"});
    const auto before = Snapshot(g.structure());
    ASSERT_EQ(Run(DATA_FORMAT_NCHW), KRN_OK);
    EXPECT_EQ(Snapshot(g.structure()), before);

    NetworkConfig cpu;
    cpu.device_type = DEVICE_NAIVE;
    EXPECT_FALSE(Pass("net_optimizer_insert_layout_reformat")->IsSupported(cpu));
}

// Without its own device, a type takes the fallback device's answer: Metal
// runs NC4HW4 for every type the fallback implements.
TEST(LayoutPassFallbackTest, UnregisteredDeviceUsesTheFallbackDevice) {
    ScopedDevice arm(DEVICE_ARM);
    arm->layouts[LAYER_RESHAPE] = {DATA_FORMAT_NCHW};
    // With false, Metal has no device of its own in this scope, so the lookups below go to the
    // fallback.
    ScopedDevice metal(DEVICE_METAL, false);
    NetworkConfig config;
    config.device_type = DEVICE_METAL;
    // The cast gives access to GetLayoutsByLayerType, which lets the test query formats without
    // building a graph.
    auto pass = std::dynamic_pointer_cast<optimizer::NetOptimizerInsertLayoutReformat>(
        Pass("net_optimizer_insert_layout_reformat"));
    ASSERT_NE(pass, nullptr);
    // This call tells the pass which device it works for, so it has to precede the lookups.
    ASSERT_TRUE(pass->IsSupported(config));
    // The fallback lists NCHW for Reshape, yet the answer is NC4HW4. The fallback decides whether
    // the type can run, not the format it runs in.
    EXPECT_EQ(pass->GetLayoutsByLayerType(LAYER_RESHAPE)->layouts, std::vector<DataFormat>{DATA_FORMAT_NC4HW4});
    testing::internal::CaptureStderr();
    // The fallback has no entry for Softmax. The result is then an empty list that can still be
    // dereferenced, and a message goes to stderr.
    EXPECT_TRUE(pass->GetLayoutsByLayerType(LAYER_SOFTMAX)->layouts.empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("empty adaptor device layouts of 21"), std::string::npos);
}

}  // namespace
}  // namespace krni
