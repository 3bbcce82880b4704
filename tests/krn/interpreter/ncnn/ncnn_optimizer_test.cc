/*
 * Checks the graph passes that rewrite a freshly read ncnn model: folding constant layers into the
 * layers that read them, splitting a slice into strided slices, and feeding an Interp's reference
 * blob through a Shape layer. The tests build small layer graphs in memory, run one pass on them,
 * and compare the layers, blobs and weights left behind. Refusals are held to exact messages and
 * to a layer list that is the same as before the run. Two tests go through the text and weight
 * reader instead, so that they cover the passes in their real sequence and the names a user sees.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/slice_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/interpreter/ncnn/optimizer/expand_slice_optimizer.h"
#include "krn/interpreter/ncnn/optimizer/interp_reference_optimizer.h"
#include "krn/interpreter/ncnn/optimizer/memory_data_optimizer.h"
#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer_manager.h"
#include "ncnn_test_helper.h"

namespace krni {
namespace ncnn {
namespace {

using testing_ncnn::WeightBytes;

typedef std::vector<int> Ints;
typedef std::vector<std::string> Names;

// Default arguments are evaluated at every call, so each layer made without a param gets a
// broadcast param of its own. Sharing one would let the weight index set for one reader overwrite
// another's.
std::shared_ptr<LayerInfo> Layer(LayerType type, const std::string& name, const Names& inputs, const Names& outputs,
                                 std::shared_ptr<LayerParam> param = std::make_shared<MultidirBroadcastLayerParam>()) {
    auto layer = std::make_shared<LayerInfo>();
    layer->type = type;
    layer->name = name;
    layer->inputs = inputs;
    layer->outputs = outputs;
    layer->param = param;
    return layer;
}

// A graph with a constant "c" of dims [2] and values {1, 2}.
struct ConstGraph {
    ConstGraph() {
        auto param = std::make_shared<ConstLayerParam>();
        param->dims = {2};
        auto weights = std::make_shared<ConstLayerResource>();
        // Eight bytes are room for two floats, which must agree with the dims {2} above.
        weights->constant = RawBuffer(8);
        weights->constant.data<float>()[1] = 2.0f;
        // Weights are found by layer name, while readers refer to the blob name. Both are "c"
        // here.
        resource.layer_resources["c"] = weights;
        structure.layers.push_back(Layer(LAYER_CONST, "c", {}, {"c"}, param));
        structure.blobs = {"x", "c"};
    }
    // The output blob takes the layer's name, so a later Add can read this result by that name.
    void Add(LayerType type, const std::string& name, const Names& inputs) {
        structure.layers.push_back(Layer(type, name, inputs, {name}));
        structure.blobs.insert(name);
    }
    Status Run() { return MemoryDataOptimizer().Optimize(&structure, &resource); }
    // Gives null when the layer has no record or one of another type. Indexing the map inserts an
    // empty entry for an unknown name, so count records of a name before asking for it here.
    EltwiseLayerResource* Operand(const std::string& name) {
        return dynamic_cast<EltwiseLayerResource*>(resource.layer_resources[name].get());
    }
    // The index counts in the current list: after a successful Run the constant is gone and the
    // first added layer is 0. The cast is not checked, so the layer must carry a broadcast param.
    int WeightIndex(size_t layer) {
        return dynamic_cast<MultidirBroadcastLayerParam*>(structure.layers[layer]->param.get())->weight_input_index;
    }
    NetStructure structure;
    NetResource resource;
};

// Three layers read one constant, on either side, and each must end with one input, a note of
// which side the constant was on, and the weights under its own name.
TEST(NCNNMemoryDataOptimizerTest, ConstantsBecomeOperandsOfEveryReader) {
    ConstGraph graph;
    graph.Add(LAYER_ADD, "add", {"x", "c"});
    graph.Add(LAYER_MUL, "mul", {"c", "add"});
    graph.Add(LAYER_SUB, "sub", {"c", "mul"});
    // This copy of the pointer keeps the weights alive after the pass drops its map entry, so the
    // address comparison below has a live buffer to compare with.
    const std::shared_ptr<LayerResource> record = graph.resource.layer_resources["c"];
    auto* constant = dynamic_cast<ConstLayerResource*>(record.get());
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(graph.Run(), KRN_OK);
    const auto& layers = graph.structure.layers;
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0]->inputs, Names({"x"}));
    EXPECT_EQ(layers[1]->inputs, Names({"add"}));
    EXPECT_EQ(layers[2]->inputs, Names({"mul"}));
    // The index is the place the constant held among the two inputs: {"x", "c"} gives 1 and {"c",
    // "add"} gives 0. With the constant gone from the inputs, this is the one trace of operand
    // order.
    EXPECT_EQ(graph.WeightIndex(0), 1);
    EXPECT_EQ(graph.WeightIndex(1), 0);
    // c - x, not x - c.
    EXPECT_EQ(graph.WeightIndex(2), 0);
    for (const char* name : {"add", "mul", "sub"}) {
        auto* operand = graph.Operand(name);
        ASSERT_NE(operand, nullptr) << name;
        // Equal addresses, not just equal values: the readers share one buffer and the weights are
        // not copied for each.
        EXPECT_EQ(operand->constant.data<float>(), constant->constant.data<float>()) << name;
        EXPECT_EQ(operand->constant_shape, Ints({2})) << name;
    }
    EXPECT_EQ(graph.structure.blobs.count("c"), 0u);
    // The weights are the readers' now: no record of the gone layer stays.
    EXPECT_EQ(graph.resource.layer_resources.count("c"), 0u);
}

// A constant that cannot be folded must stop the model with a message naming it and the reason.
// Each case adds one layer "op" to the constant graph.
TEST(NCNNMemoryDataOptimizerTest, UnfusedConstantsLeaveTheGraph) {
    const std::string prefix = "Error: unfused const layer: layer c (Const) ";
    const struct {
        LayerType type;
        Names inputs;
        std::string why;
    } cases[] = {
        {LAYER_DIV, {"c", "x"}, "is read by layer op (Div) as its dividend, where only a constant divisor is taken"},
        {LAYER_MAXIMUM, {"x", "c"}, "is read by layer op (Maximum), which takes no constant operand"},
        {LAYER_CONVOLUTION, {"c"}, "is read by layer op (Convolution), which takes no constant operand"},
        {LAYER_ADD, {"x", "y"}, "is read by no layer"},
        {LAYER_ADD, {"c", "c"}, "is read by layer op (Add) as a second constant operand, where one is taken"},
    };
    for (const auto& c : cases) {
        ConstGraph graph;
        graph.Add(c.type, "op", c.inputs);
        // The copy holds the same layer pointers, so comparing it later shows added, removed or
        // replaced layers but not edits inside a layer. That is why the inputs are compared
        // separately below.
        const auto before = graph.structure.layers;
        Status status = graph.Run();
        EXPECT_EQ(status, KRNERR_INVALID_MODEL) << c.type;
        EXPECT_EQ(status.message(), prefix + c.why) << c.type;
        EXPECT_EQ(graph.structure.layers, before);
        EXPECT_EQ(graph.structure.layers[1]->inputs, c.inputs);
        EXPECT_EQ(graph.Operand("op"), nullptr);
    }
    // A constant read by an Add and a convolution: nothing is converted.
    ConstGraph mixed;
    // The Add comes first and could be converted by itself. Its inputs must still hold "c" after
    // the convolution is refused, so a failed run may not leave a half converted graph.
    mixed.Add(LAYER_ADD, "add", {"x", "c"});
    mixed.Add(LAYER_CONVOLUTION, "conv", {"c"});
    EXPECT_EQ(mixed.Run().message(), prefix + "is read by layer conv (Convolution), which takes no constant operand");
    EXPECT_EQ(mixed.structure.layers[1]->inputs, Names({"x", "c"}));

    ConstGraph divisor;
    // The counterpart of the first case above: as the second input the constant is the divisor,
    // which a Div does take.
    divisor.Add(LAYER_DIV, "div", {"x", "c"});
    EXPECT_EQ(divisor.Run(), KRN_OK);

    // A second constant of the name hides the first, which nothing read.
    ConstGraph hidden;
    // Both constants write blob "c", so the Add reads the later one and the first has no reader
    // left. The message names the layer that hides it.
    hidden.structure.layers.push_back(Layer(LAYER_CONST, "c2", {}, {"c"}, std::make_shared<ConstLayerParam>()));
    hidden.Add(LAYER_ADD, "add", {"x", "c"});
    EXPECT_EQ(hidden.Run().message(), prefix + "is read by no layer before layer c2 (Const) writes its blob c again");

    ConstGraph no_weights;
    no_weights.Add(LAYER_ADD, "add", {"x", "c"});
    // The constant layer stays but its weights are gone. The run must fail before it takes "c" out
    // of the Add's inputs.
    no_weights.resource.layer_resources.clear();
    EXPECT_EQ(no_weights.Run().message(), "Error: not found const weights.");
    EXPECT_EQ(no_weights.structure.layers[1]->inputs, Names({"x", "c"}));

    // Null arguments come back as a status and not as a crash, both from the pass and from the
    // conversion step called directly.
    EXPECT_EQ(MemoryDataOptimizer().Optimize(nullptr, nullptr).message(), "Error: empty NetStructure");
    auto layer = Layer(LAYER_ADD, "add", {"x", "y"}, {"add"});
    EXPECT_EQ(convert_const_to_weights(layer, Layer(LAYER_CONST, "c", {}, {"c"}), nullptr).message(),
              "Error in convert_const_to_weights");
}

// Read from a file, the message names the layers as the file does.
TEST(NCNNMemoryDataOptimizerTest, TheReaderNamesTheConstantAndItsReader) {
    // One BinaryOp line type covers many operations, so the message gives the operation as well:
    // 0=4 is reported as Maximum, 0=5 as Minimum and 0=3 as Div.
    const struct {
        std::string binary;
        std::string why;
    } cases[] = {
        {"BinaryOp mx 2 1 data m out 0=4", "is read by layer mx (BinaryOp Maximum), which takes no constant operand"},
        {"BinaryOp mn 2 1 m data out 0=5", "is read by layer mn (BinaryOp Minimum), which takes no constant operand"},
        {"BinaryOp d 2 1 m data out 0=3",
         "is read by layer d (BinaryOp Div) as its dividend, where only a constant divisor is taken"},
    };
    for (const auto& c : cases) {
        const std::string param =
            "7767517\n3 3\nInput data 0 1 data 0=2 1=1 2=1\nMemoryData m 0 1 m 0=2\n" + c.binary + "\n";
        // The two floats fill the MemoryData line's 0=2. The pass runs while the model is read,
        // and its status must reach the caller of instance creation unchanged.
        const Status status =
            nimbo_test::CreateNcnnInstance(param, WeightBytes().Floats({1, 2}).str(), DEVICE_NAIVE).status;
        EXPECT_EQ(status, KRNERR_INVALID_MODEL) << c.binary;
        EXPECT_EQ(status.message(), "Error: unfused const layer: layer m (MemoryData) " + c.why);
    }
}

// A relu followed by a slice of its output "x". The relu holds index 0, so the pieces of an
// expanded slice start at index 1.
struct SliceGraph {
    SliceGraph(const Ints& slices, int axis, const Names& outputs) {
        auto param = std::make_shared<SliceLayerParam>();
        param->slices = slices;
        param->axis = axis;
        structure.layers.push_back(Layer(LAYER_RELU, "relu", {"in"}, {"x"}));
        structure.layers.push_back(Layer(LayerType(102), "slice", {"x"}, outputs, param));
    }
    // The pass gets no resources here: a slice has no weights, and the param alone decides the
    // result.
    Status Run() { return ExpandSliceOptimizer().Optimize(&structure, nullptr); }
    // Null when the layer's param is not a strided slice's, as is the case before the run.
    StrideSliceLayerParam* Param(size_t layer) {
        return dynamic_cast<StrideSliceLayerParam*>(structure.layers[layer]->param.get());
    }
    NetStructure structure;
};

TEST(NCNNExpandSliceOptimizerTest, SlicesBecomeStridedSlices) {
    SliceGraph graph({16, 16, -233}, 1, {"a", "b", "rest"});
    ASSERT_EQ(graph.Run(), KRN_OK);
    ASSERT_EQ(graph.structure.layers.size(), 4u);
    // Begins and ends are stored innermost dim first, so axis 1 of four lands in slot 3 - 1 = 2.
    // Sizes 16, 16, -233 add up to the ranges [0, 16), [16, 32) and [32, end), where an end of 0
    // means the end of the dim.
    const Ints begins[] = {{0, 0, 0, 0}, {0, 0, 16, 0}, {0, 0, 32, 0}};
    const Ints ends[] = {{0, 0, 16, 0}, {0, 0, 32, 0}, {0, 0, 0, 0}};
    const char* names[] = {"a", "b", "rest"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& layer = graph.structure.layers[i + 1];
        EXPECT_EQ(layer->type, LAYER_STRIDED_SLICE);
        EXPECT_EQ(layer->type_str, "StridedSlice");
        EXPECT_EQ(layer->name, names[i]);
        EXPECT_EQ(layer->inputs, Names({"x"}));
        EXPECT_EQ(layer->outputs, Names({names[i]}));
        EXPECT_EQ(graph.Param(i + 1)->begins, begins[i]);
        EXPECT_EQ(graph.Param(i + 1)->ends, ends[i]);
        EXPECT_EQ(graph.Param(i + 1)->strides, Ints({1, 1, 1, 1}));
    }
    // A negative axis counts from the innermost dim.
    SliceGraph width({2, -233}, -1, {"l", "r"});
    ASSERT_EQ(width.Run(), KRN_OK);
    // Axis -1 is the innermost dim and so slot 0. The second piece begins at 2, where the first
    // one ended.
    EXPECT_EQ(width.Param(2)->begins, Ints({2, 0, 0, 0}));
    // A model of one Slice layer is expanded too.
    SliceGraph lone({2, -233}, 1, {"l", "r"});
    // With the relu erased the slice is the first and only layer, so the pieces start at index 0.
    lone.structure.layers.erase(lone.structure.layers.begin());
    ASSERT_EQ(lone.Run(), KRN_OK);
    ASSERT_EQ(lone.structure.layers.size(), 2u);
    EXPECT_EQ(lone.structure.layers[0]->type, LAYER_STRIDED_SLICE);
    EXPECT_EQ(lone.structure.layers[1]->name, "r");

    // A -233 takes what is left, so it can only be the last size. The number of sizes must match
    // the number of outputs, and the axis must lie in -4 to 3 for four dims, which 4 and -5 just
    // miss.
    const struct {
        Ints slices;
        int axis;
        Names outputs;
        const char* message;
    } refused[] = {
        {{16, -233, 8}, 1, {"a", "b", "c"}, "layer slice (Slice): a -233 size before the last is not supported"},
        {{-233, -233}, 1, {"a", "b"}, "layer slice (Slice): a -233 size before the last is not supported"},
        {{16, 16}, 1, {"a", "b", "c"}, "Error: slice param error."},
        {{1, 1}, 4, {"a", "b"}, "Error: slice param error."},
        {{1, 1}, -5, {"a", "b"}, "Error: slice param error."},
        // A first piece of no element ended at 0, the end of the dim: it took
        // the whole dim. A negative end counted from the end.
        {{0, -233}, 1, {"a", "b"}, "layer slice (Slice): piece 0 of size 0 holds no element"},
        {{4, -2, -233}, 1, {"a", "b", "c"}, "layer slice (Slice): piece 1 of size -2 holds no element"},
    };
    for (const auto& c : refused) {
        SliceGraph bad(c.slices, c.axis, c.outputs);
        // Layer pointers before the run: a refused slice must still be in the list, with none of
        // its pieces added.
        const auto before = bad.structure.layers;
        Status status = bad.Run();
        EXPECT_EQ(status, KRNERR_INVALID_MODEL) << c.message;
        EXPECT_EQ(status.message(), c.message);
        EXPECT_EQ(bad.structure.layers, before);
    }
    SliceGraph nil({1}, 1, {"a"});
    // The param is present but of the base type, so it is no slice param. The pass reports this
    // the same way as a missing one.
    nil.structure.layers[1]->param = std::make_shared<LayerParam>();
    EXPECT_EQ(nil.Run().message(), "Error: slice param nil.");
}

// An Interp of two inputs reads its sizes from a Shape of the second, a
// layer and blob of a name the model leaves free; one of one input stays.
TEST(NCNNInterpReferenceOptimizerTest, TheReferenceGivesItsDimsThroughAShape) {
    NetStructure structure;
    const auto interp = [](const std::string& name, const Names& inputs) {
        auto layer = Layer(LAYER_UPSAMPLE, name, inputs, {name + "_out"}, std::make_shared<UpsampleLayerParam>());
        layer->type_str = "Interp";
        return layer;
    };
    structure.layers = {interp("up", {"x", "ref"}), interp("one", {"x"})};
    // "up_reference_dims" is listed as taken on purpose: the new name must avoid it and gets the
    // suffix _1.
    structure.blobs = {"x", "ref", "up_out", "one_out", "up_reference_dims"};
    ASSERT_EQ(InterpReferenceOptimizer().Optimize(&structure, nullptr), KRN_OK);
    ASSERT_EQ(structure.layers.size(), 3u);
    // The Shape stands before the Interp that reads it, since layers are listed with producers
    // ahead of readers.
    const LayerInfo& shape = *structure.layers[0];
    EXPECT_EQ(shape.type, LAYER_SHAPE);
    EXPECT_EQ(shape.name, "up_reference_dims_1");
    EXPECT_EQ(shape.inputs, Names({"ref"}));
    EXPECT_EQ(shape.outputs, Names({"up_reference_dims_1"}));
    EXPECT_EQ(structure.blobs.count("up_reference_dims_1"), 1u);
    // The reference blob gives way to three reads of the one dims blob, so two inputs become four,
    // with "x" still in front.
    const Names sizes = {"x", "up_reference_dims_1", "up_reference_dims_1", "up_reference_dims_1"};
    EXPECT_EQ(structure.layers[1]->inputs, sizes);
    EXPECT_EQ(structure.layers[2]->inputs, Names({"x"}));

    NetStructure three;
    // One input more than the input and reference pair. The graph must come back with all three
    // inputs and no Shape added.
    three.layers = {interp("up", {"x", "ref", "ref"})};
    const auto before = three.layers;
    const Status status = InterpReferenceOptimizer().Optimize(&three, nullptr);
    EXPECT_EQ(status, KRNERR_INVALID_MODEL);
    EXPECT_EQ(status.message(),
              "layer up (Interp) reads 3 inputs, where an ncnn Interp reads its input and at most a reference blob");
    EXPECT_EQ(three.layers, before);
    EXPECT_EQ(three.layers[0]->inputs.size(), 3u);
}

// The sequence is a fixed list of names, and the map holds the passes themselves. Equal sizes of 3
// show that no pass is registered without a place in the sequence.
TEST(NCNNOptimizerManagerTest, RunsConstantsThenSlicesOnEveryModel) {
    EXPECT_EQ(NCNNOptimizerManager::GetNetOptimizerSeq(),
              Names({"NCNNOptimizerRemoveMemoryData", "NCNNOptimizerExpandSlice", "NCNNOptimizerInterpReference"}));
    EXPECT_EQ(NCNNOptimizerManager::GetNetOptimizerMap().size(), 3u);

    // Through the reader: MemoryData 0=3 -> a constant of three floats that the
    // Add takes; the Slice becomes two StridedSlices.
    const std::string param =
        "7767517\n4 6\n"
        "Input x 0 1 x 0=3 1=4 2=6\n"
        "MemoryData c 0 1 c 0=3\n"
        "BinaryOp add 2 1 x c y 0=0\n"
        "Slice slice 1 2 y a b -23300=2,2,-233 1=0\n";
    auto reader = std::unique_ptr<AbstractModelInterpreter>(CreateModelInterpreter(MODEL_TYPE_NCNN));
    // The reader takes the param text first and the weight bytes second.
    std::vector<std::string> params = {param, WeightBytes().Floats({1, 2, 3}).str()};
    Status status = reader->Interpret(params);
    ASSERT_EQ(status, KRN_OK) << status.description();
    const auto& layers = reader->GetNetStructure()->layers;
    // Four lines become three layers: the Input line makes none, the constant is folded into the
    // Add, and the Slice turns into two.
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0]->inputs, Names({"x"}));
    EXPECT_EQ(layers[1]->type, LAYER_STRIDED_SLICE);
    EXPECT_EQ(layers[2]->name, "b");
    // The pieces keep the blob names of the Slice, so the model's outputs are still found under
    // "a" and "b".
    EXPECT_EQ(reader->GetNetStructure()->outputs, std::set<std::string>({"a", "b"}));
    // The folded weights are filed under the name of the reading layer, "add", and no longer under
    // "c".
    auto* operand = dynamic_cast<EltwiseLayerResource*>(reader->GetNetResource()->layer_resources["add"].get());
    ASSERT_NE(operand, nullptr);
    EXPECT_EQ(operand->constant_shape, Ints({3}));
    EXPECT_EQ(operand->constant.data<float>()[2], 3.0f);
}

}  // namespace
}  // namespace ncnn
}  // namespace krni
