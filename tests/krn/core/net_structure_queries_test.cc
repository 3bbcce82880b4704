/*
 * Exercises functions that inspect a NetStructure built by hand. Some answer questions: whether
 * constants need folding, whether layers are quantized, which layer has a name. Others refuse a
 * malformed net: a blob read but not written before, a layer name used twice, a blob with two
 * sources. The last test covers StatusNamingLayer, which puts the failing layer into an error
 * message. Several layer lists hold a null entry, which the functions must skip.
 */
#include "krn/core/net_structure_queries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace krni;

// Type and type_str are set independently, so a case can make them disagree. Outputs stay empty,
// and tests that care about writers fill them in. The param object is made for each layer because
// the quantized flag lives there.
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
    // Either the type or the exact string "Shape" is enough, and "Shapes" must not match as a
    // prefix. That case also has no inputs, which must not pass as "all inputs are constants".
    // With inputs k and x, the one variable input x rules folding out.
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
    // Both layers read x, but only the quantized one reads y. The float reader, which comes first,
    // makes the answer for x false; one quantized layer is enough to make the whole net count as
    // quantized.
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
    // With a duplicate name the earlier layer wins, and the null entry before it is passed over.
    // Below, "sam" shows that a prefix is no match.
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
    // The net has each kind of source once: in is a network input, weight a stored constant, and
    // sum and out are written by layers.
    net.input_shapes["in"] = {1, 1, 2, 2};
    resource.constants["weight"] = std::make_shared<RawBuffer>(4);
    auto add = Layer("add", LAYER_ADD, "Add", {"in", "weight"});
    add->outputs = {"sum"};
    auto relu = Layer("relu", LAYER_RELU, "ReLU", {"sum"});
    relu->outputs = {"out"};
    net.layers = {nullptr, add, relu};
    net.outputs = {"out", "sum"};
    EXPECT_EQ(CheckEveryReadBlobIsWritten(net, resource), KRN_OK);

    // Two faults at once: output lost has no writer and relu reads the unknown sun. The layer's
    // input has to be reported first; lost appears only once relu reads sum again.
    net.outputs.insert("lost");
    relu->inputs = {"sun"};
    ::testing::internal::CaptureStderr();
    Status status = CheckEveryReadBlobIsWritten(net, resource);
    // The failure is logged as well as returned. Fetching the text also ends the capture, which
    // must happen before the next one starts, since only one can be active.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("blob sun is read but never written"), std::string::npos);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "layer relu (ReLU): blob sun is read but never written");
    relu->inputs = {"sum"};
    ::testing::internal::CaptureStderr();
    status = CheckEveryReadBlobIsWritten(net, resource);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message(), "network output lost is written by no layer");
    // A network input of a type and no dims.
    net.input_data_types["lost"] = DATA_TYPE_FLOAT;
    // Both names now have a declared type but no entry in input_shapes, so the message speaks of
    // missing dims and not of a missing writer. Again the layer's read comes before the bare
    // declaration.
    net.input_data_types["sun"] = DATA_TYPE_FLOAT;
    relu->inputs = {"sun"};
    ::testing::internal::CaptureStderr();
    status = CheckEveryReadBlobIsWritten(net, resource);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message(), "network input sun is declared with no dims, and layer relu reads it");
    relu->inputs = {"sum"};
    ::testing::internal::CaptureStderr();
    status = CheckEveryReadBlobIsWritten(net, resource);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message(), "network input lost is declared with no dims");
    // Removes the declarations of lost and sun, so the cases below meet only the fault of order.
    net.input_data_types.clear();

    // Written only by the reader itself, or by a later layer.
    net.outputs = {"out"};
    for (const auto& layers : {std::vector<std::shared_ptr<LayerInfo>>{add, relu},
                               std::vector<std::shared_ptr<LayerInfo>>{relu, add}}) {
        net.layers = layers;
        // With add first, relu reads out, which is its own output. With relu first, it reads sum,
        // which add writes only later. A writer exists in both cases but does not come before the
        // reader.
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
    // Only the name changes; the layers still differ in type, so the name alone decides.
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
    // The repeated a comes from a single layer and must be accepted.
    split->outputs = {"a", "a", "b"};
    auto up1 = Layer("up1", LAYER_UPSAMPLE, "Interp", {"a"});
    up1->outputs = {"up"};
    auto up2 = Layer("up2", LAYER_UPSAMPLE, "Interp", {"b"});
    // The output c has no other writer and passes; up is also written by up1, so the clash is
    // found at the second output.
    up2->outputs = {"c", "up"};
    net.layers = {nullptr, split, up1};
    EXPECT_EQ(CheckEveryBlobHasOneWriter(net), KRN_OK);

    net.layers.push_back(up2);
    ::testing::internal::CaptureStderr();
    Status status = CheckEveryBlobHasOneWriter(net);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("blob up is written by two layers"), std::string::npos);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "blob up is written by two layers: layer up1 (Interp) and layer up2 (Interp)");

    // A network input counts as written before every layer.
    net.layers = {split};
    // Now b has two sources, the network input and split, though only one layer writes it.
    net.input_shapes["b"] = {1, 1, 2, 2};
    status = CheckEveryBlobHasOneWriter(net);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "blob b is a network input, written by layer split");

    // A stored constant is a source too; an output the folder computed it
    // publishes as a constant of its writer's.
    net.input_shapes = {{"in", {1, 1, 2, 2}}};
    NetResource resource;
    // The buffer is empty because the check looks at the constant's name, not its content.
    resource.constants["up"] = std::make_shared<RawBuffer>();
    net.layers = {split, up1};
    status = CheckEveryBlobHasOneWriter(net, &resource);
    EXPECT_EQ(status.message(), "blob up is a stored constant, written by layer up1");
    // The same constant becomes acceptable once its writer is listed as a constant layer: the
    // stored value is then that layer's own result and no second source.
    resource.const_layer_names.insert("up1");
    EXPECT_EQ(CheckEveryBlobHasOneWriter(net, &resource), KRN_OK);
    // Here the clash is between an input and a constant, so the message names no layer.
    resource.constants["in"] = std::make_shared<RawBuffer>();
    status = CheckEveryBlobHasOneWriter(net, &resource);
    EXPECT_EQ(status.message(), "network input in is also the name of a stored constant");
}

}  // namespace

// A failure the instance returns names the layer once: a message naming it
// in any of the engine's forms stays as it is, any other gets the layer and
// its kind in front, an empty one says which layer failed with what code.
TEST(NetStructureQueriesTest, FailuresNameTheLayer) {
    struct Case {
        const char* what;
        std::shared_ptr<LayerInfo> layer;
        Status status;
        std::string message;
    };
    // The layer shares its name with its output blob, so the expected text also gives the blobs it
    // converts between.
    auto reformat = Layer("c1_int8_reformat", LAYER_REFORMAT, "Reformat", {"c1"});
    reformat->outputs = {"c1_int8_reformat"};
    // The empty type_str makes the kind come from param->type, hence "Squeeze" in the message.
    auto untyped = Layer("sq", LAYER_SQUEEZE, "", {"data"});
    untyped->param->type = "Squeeze";
    // A message counts as naming the layer only where the name follows a layer word or "name:" as
    // a whole word. For c, "ConvLayer c:" matches but "layer acc" does not. For a layer called
    // layer, "layer output" does not match, because the word after "layer" is output.
    const Case cases[] = {
        {"no name", Layer("r", LAYER_REDUCE_SUM, "ReduceSum", {"data"}),
         Status(KRNERR_MODEL_ERR, "Error: layer param axis is invalid"),
         "layer r (ReduceSum): Error: layer param axis is invalid"},
        {"the kind from the parameters", untyped, Status(KRNERR_PARAM_ERR, "SqueezeLayer has invalid input axes"),
         "layer sq (Squeeze): SqueezeLayer has invalid input axes"},
        {"the name as a word of the message is not the layer named",
         Layer("layer", LAYER_ADD, "Add", {"data"}), Status(KRNERR_LAYER_ERR, "layer output dims is invalid"),
         "layer layer (Add): layer output dims is invalid"},
        {"a name inside another word", Layer("c", LAYER_CONVOLUTION, "Convolution", {"data"}),
         Status(KRNERR_LAYER_ERR, "layer acc is nil"), "layer c (Convolution): layer acc is nil"},
        {"named by a layer word", Layer("c", LAYER_CONVOLUTION, "Convolution", {"data"}),
         Status(KRNERR_PARAM_ERR, "ConvLayer c: input has too few dims"), "ConvLayer c: input has too few dims"},
        {"named after 'layer'", Layer("pad", LAYER_PAD, "Pad", {"data"}),
         Status(KRNERR_PARAM_ERR, "Metal Pad: layer pad pads by replicating edges"),
         "Metal Pad: layer pad pads by replicating edges"},
        {"named after 'name:'", Layer("g", LAYER_MUL, "Mul", {"data"}),
         Status(KRNERR_LAYER_ERR, "Error: unsupported broadcast type (name: g): 3 values"),
         "Error: unsupported broadcast type (name: g): 3 values"},
        {"a reformat names its blobs", reformat, Status(KRNERR_LAYER_ERR, "int8 blob scale count does not match"),
         "layer c1_int8_reformat (Reformat of c1 into c1_int8_reformat): int8 blob scale count does not match"},
        {"an empty message", reformat, Status(KRNERR_NULL_PARAM, ""),
         "layer c1_int8_reformat (Reformat of c1 into c1_int8_reformat) failed with status 0x1004"},
        {"a code without a message", Layer("c", LAYER_CONVOLUTION, "Convolution", {"data"}),
         Status(KRNERR_LAYER_ERR), "layer c (Convolution) failed with status 0x3000"},
        {"a success", Layer("c", LAYER_CONVOLUTION, "Convolution", {"data"}), Status(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Status named = StatusNamingLayer(*c.layer, c.status);
        // Only the message may change. Callers that test the code see the same value, and a
        // success keeps its empty message.
        EXPECT_EQ(named.code(), c.status.code());
        EXPECT_EQ(named.message(), c.message);
    }
}
