#include "krn/core/net_structure_queries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace krni;

std::shared_ptr<LayerInfo> Layer(const std::string& name, LayerType type, const std::string& type_str,
                                 std::vector<std::string> inputs, bool quantized = false) {
    auto layer = std::make_shared<LayerInfo>();
    layer->name = name;
    layer->type = type;
    layer->type_str = type_str;
    layer->inputs = std::move(inputs);
    layer->param = std::make_shared<LayerParam>();
    layer->param->quantized = quantized;
    return layer;
}

TEST(NetStructureQueriesTest, ShapeLayersAndLayersOfConstantsNeedFolding) {
    struct Case {
        LayerType type;
        const char* type_str;
        std::vector<std::string> inputs;
        bool fold;
    };
    const Case cases[] = {
        {LAYER_SHAPE, "Other", {"x"}, true},
        {LAYER_CONVOLUTION, "Shape", {}, true},
        {LAYER_CONVOLUTION, "Shapes", {}, false},
        {LAYER_CONVOLUTION, "Convolution", {"x"}, false},
        // Outputs of constants alone never change.
        {LAYER_ADD, "Add", {"k"}, true},
        {LAYER_ADD, "Add", {"k", "k"}, true},
        {LAYER_ADD, "Add", {"k", "x"}, false},
    };
    NetResource resource;
    resource.constants["k"] = std::make_shared<RawBuffer>(4);
    for (const Case& c : cases) {
        NetStructure net;
        net.layers = {nullptr, Layer("l", c.type, c.type_str, c.inputs)};
        EXPECT_EQ(NeedDoConstantFolding(&net, &resource), c.fold) << c.type_str << " " << c.inputs.size();
    }
    // Without a resource no input is a constant.
    NetStructure net;
    net.layers = {Layer("l", LAYER_ADD, "Add", {"k"})};
    EXPECT_FALSE(NeedDoConstantFolding(&net, nullptr));
    EXPECT_FALSE(NeedDoConstantFolding(nullptr, &resource));
}

TEST(NetStructureQueriesTest, QuantizationQueries) {
    NetStructure net;
    net.layers = {Layer("float", LAYER_CONVOLUTION, "Convolution", {"x"}),
                  Layer("int8", LAYER_CONVOLUTION, "QuantizedConvolution", {"x", "y"}, true)};
    EXPECT_TRUE(GetQuantizedInfoFromNetStructure(&net));
    EXPECT_FALSE(IsQuantizedLayerFromInputName(&net, "x"));
    EXPECT_TRUE(IsQuantizedLayerFromInputName(&net, "y"));
    EXPECT_FALSE(IsQuantizedLayerFromInputName(&net, "unread"));
}

TEST(NetStructureQueriesTest, LayerByName) {
    NetStructure net;
    auto first = Layer("same", LAYER_CONVOLUTION, "Convolution", {});
    auto second = Layer("same", LAYER_POOLING, "Pooling", {});
    net.layers = {nullptr, first, second};
    EXPECT_EQ(GetLayerInfoFromName(&net, "same"), first);
    EXPECT_EQ(GetLayerInfoFromName(&net, "sam"), nullptr);
}

TEST(NetStructureQueriesTest, EmptyLayerList) {
    NetStructure net;
    EXPECT_FALSE(GetQuantizedInfoFromNetStructure(&net));
    EXPECT_FALSE(NeedDoConstantFolding(&net, nullptr));
    EXPECT_EQ(GetLayerInfoFromName(&net, "x"), nullptr);
    EXPECT_FALSE(IsQuantizedLayerFromInputName(&net, "x"));
}

// A name is written by a layer, an input or a constant; the first name read
// without any of them is named, layer inputs before the outputs.
TEST(NetStructureQueriesTest, EveryReadBlobIsWritten) {
    NetStructure net;
    NetResource resource;
    net.input_shapes["in"] = {1, 1, 2, 2};
    resource.constants["weight"] = std::make_shared<RawBuffer>(4);
    auto add = Layer("add", LAYER_ADD, "Add", {"in", "weight"});
    add->outputs = {"sum"};
    auto relu = Layer("relu", LAYER_RELU, "ReLU", {"sum"});
    relu->outputs = {"out"};
    net.layers = {nullptr, add, relu};
    net.outputs = {"out", "sum"};
    EXPECT_EQ(CheckEveryReadBlobIsWritten(net, resource), KRN_OK);

    net.outputs.insert("lost");
    relu->inputs = {"sun"};
    ::testing::internal::CaptureStderr();
    Status status = CheckEveryReadBlobIsWritten(net, resource);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("blob sun is read but never written"), std::string::npos);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "blob sun is read but never written");
    relu->inputs = {"sum"};
    ::testing::internal::CaptureStderr();
    status = CheckEveryReadBlobIsWritten(net, resource);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message(), "blob lost is read but never written");

    // Written only by the reader itself, or by a later layer.
    net.outputs = {"out"};
    for (const auto& layers : {std::vector<std::shared_ptr<LayerInfo>>{add, relu},
                               std::vector<std::shared_ptr<LayerInfo>>{relu, add}}) {
        net.layers = layers;
        relu->inputs = {layers.front() == relu ? "sum" : "out"};
        status = CheckEveryReadBlobIsWritten(net, resource);
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), relu->inputs[0] == "out" ? "blob out is read by layer relu before it is written"
                                                              : "blob sum is read by layer relu before it is written");
    }
}

TEST(NetStructureQueriesTest, EveryLayerHasItsOwnName) {
    NetStructure net;
    auto first = Layer("clip", LAYER_CLIP, "Clip", {"in"});
    auto second = Layer("relu", LAYER_RELU, "ReLU", {"in"});
    net.layers = {nullptr, first, second};
    EXPECT_EQ(CheckEveryLayerHasItsOwnName(net), KRN_OK);
    second->name = "clip";
    const Status status = CheckEveryLayerHasItsOwnName(net);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "layer clip is named twice");
}

// Each blob has one writer: a layer naming an output twice is one writer; a
// second layer writing it is refused, the first such name in layer order.
TEST(NetStructureQueriesTest, EveryBlobHasOneWriter) {
    NetStructure net;
    auto split = Layer("split", LAYER_SPLITING, "Split", {"in"});
    split->outputs = {"a", "a", "b"};
    auto up1 = Layer("up1", LAYER_UPSAMPLE, "Interp", {"a"});
    up1->outputs = {"up"};
    auto up2 = Layer("up2", LAYER_UPSAMPLE, "Interp", {"b"});
    up2->outputs = {"c", "up"};
    net.layers = {nullptr, split, up1};
    EXPECT_EQ(CheckEveryBlobHasOneWriter(net), KRN_OK);

    net.layers.push_back(up2);
    ::testing::internal::CaptureStderr();
    Status status = CheckEveryBlobHasOneWriter(net);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("blob up is written by two layers"), std::string::npos);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "blob up is written by two layers");

    // A network input counts as written before every layer.
    net.layers = {split};
    net.input_shapes["b"] = {1, 1, 2, 2};
    status = CheckEveryBlobHasOneWriter(net);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "blob b is a network input, written by layer split");
}

}  // namespace
