#include "krn/optimizer/net_optimizer_remove_layers.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/utils/dims_vector_utils.h"
#include "optimizer_test_kit.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/packed_net.h"
#include "support/test_graph.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::DeviceRun;
using nimbo_test::TestGraphInterpreter;
using optimizer_test::Layer;
using optimizer_test::LayerNames;
using optimizer_test::Pass;
using optimizer_test::Snapshot;
typedef std::vector<std::string> Names;

constexpr LayerType kDropout = static_cast<LayerType>(11);
const DeviceType kDevices[] = {DEVICE_NAIVE, DEVICE_ARM, DEVICE_METAL};

Status RunPass(TestGraphInterpreter& graph, ModelType model_type = MODEL_TYPE_NCNN) {
    graph.structure().model_type = model_type;
    return Pass("net_optimizer_remove_layers")->Optimize(&graph.structure(), &graph.resource());
}

std::string Join(const Names& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// "name: inputs -> outputs" of every layer, a copy the pass made marked as
// such (a single-input Concat along axis 0).
Names Rows(const NetStructure& structure) {
    Names rows;
    for (const auto& layer : structure.layers) {
        const auto* concat = dynamic_cast<const ConcatLayerParam*>(layer->param.get());
        const bool copy = layer->type == LAYER_CONCAT && concat && concat->axis == 0 && layer->inputs.size() == 1;
        rows.push_back(layer->name + (copy ? " copy" : "") + ": " + Join(layer->inputs) + " -> " +
                       Join(layer->outputs));
    }
    return rows;
}

// The blob set holds exactly the names the layers, inputs and outputs use.
std::set<std::string> NamedBlobs(const NetStructure& structure) {
    std::set<std::string> named(structure.outputs.begin(), structure.outputs.end());
    for (const auto& input : structure.input_shapes) {
        named.insert(input.first);
    }
    for (const auto& layer : structure.layers) {
        named.insert(layer->inputs.begin(), layer->inputs.end());
        named.insert(layer->outputs.begin(), layer->outputs.end());
    }
    return named;
}

TEST(RemoveLayersTest, ReadersReachTheFirstProducer) {
    TestGraphInterpreter g;
    g.AddLayer(LAYER_CONVOLUTION, "input", {"in"}, {"a"});
    g.AddLayer(LAYER_SPLITING, "split", {"a"}, {"a1", "a2"});
    g.AddLayer(kDropout, "dropout", {"a1"}, {"d"});
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"d"}, {"c"});
    g.AddLayer(LAYER_POOLING, "pool", {"a2"}, {"p"});
    g.AddLayer(LAYER_CONCAT, "concat", {"c", "p"}, {"cat"});
    g.AddLayer(LAYER_CONCAT, "single", {"cat"}, {"out"});
    g.AddOutput("out");
    ASSERT_EQ(RunPass(g), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()), (Names{"input", "conv", "pool", "concat"}));
    EXPECT_EQ(Layer(g.structure(), "conv").inputs, Names{"a"});
    EXPECT_EQ(Layer(g.structure(), "pool").inputs, Names{"a"});
    EXPECT_EQ(Layer(g.structure(), "concat").inputs, (Names{"c", "p"}));
    // The output keeps its name: the real Concat writes it.
    EXPECT_EQ(Layer(g.structure(), "concat").outputs, Names{"out"});
    EXPECT_EQ(g.structure().outputs, std::set<std::string>{"out"});
    EXPECT_EQ(g.structure().blobs, NamedBlobs(g.structure()));

    // The other formats alike: a model read from ncnn keeps its Splits when
    // packed into them, and no device runs one.
    TestGraphInterpreter own;
    own.AddLayer(LAYER_CONVOLUTION, "input", {"in"}, {"a"});
    own.AddLayer(LAYER_SPLITING, "split", {"a"}, {"a1", "a2"});
    own.AddLayer(LAYER_POOLING, "pool", {"a2"}, {"p"});
    ASSERT_EQ(RunPass(own, MODEL_TYPE_KRN), KRN_OK);
    EXPECT_EQ(LayerNames(own.structure()), (Names{"input", "pool"}));
    EXPECT_EQ(Layer(own.structure(), "pool").inputs, Names{"a"});
}

// A Flatten goes only where InnerProducts alone read it, and only from axis
// 1 into InnerProducts of axis 1: those read [d0, the rest] alike with and
// without it. Any other axis or reader would see another shape.
TEST(RemoveLayersTest, FlattenOnlyFromAxis1BeforeInnerProductsOfAxis1) {
    struct Case {
        const char* what;
        int flatten_axis;
        std::vector<LayerType> readers;
        int reader_axis;
        bool removed;
    };
    const std::vector<LayerType> two_products = {LAYER_INNER_PRODUCT, LAYER_INNER_PRODUCT};
    const Case cases[] = {
        {"inner products", 1, two_products, 1, true},
        {"from axis 0", 0, two_products, 1, false},
        {"from axis 2", 2, two_products, 1, false},
        {"inner products of axis 0", 1, two_products, 0, false},
        {"inner products of axis 2", 1, two_products, 2, false},
        {"a concat", 1, {LAYER_INNER_PRODUCT, LAYER_CONCAT}, 1, false},
        {"a softmax", 1, {LAYER_SOFTMAX}, 1, false},
        {"no reader", 1, {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraphInterpreter g;
        g.AddLayer(LAYER_PERMUTE, "permute", {"in"}, {"p"});
        auto flatten = std::make_shared<FlattenLayerParam>();
        flatten->axis = c.flatten_axis;
        g.AddLayer(LAYER_FLATTEN, "flatten", {"p"}, {"f"}, flatten);
        for (size_t i = 0; i < c.readers.size(); ++i) {
            auto product = std::make_shared<InnerProductLayerParam>();
            product->axis = c.reader_axis;
            g.AddLayer(c.readers[i], "r" + std::to_string(i), {"f", "other"}, {"o" + std::to_string(i)},
                       c.readers[i] == LAYER_INNER_PRODUCT ? product : nullptr);
        }
        for (ModelType type : {MODEL_TYPE_NCNN, MODEL_TYPE_KRN}) {
            TestGraphInterpreter run = g;
            ASSERT_EQ(RunPass(run, type), KRN_OK);
            EXPECT_EQ(LayerNames(run.structure()).size(), c.readers.size() + (c.removed ? 1 : 2));
        }
    }
}

// A network output a dropped layer wrote keeps its name, in every format:
// the producer writes it, or where it cannot, a copy does.
TEST(RemoveLayersTest, OutputsKeepTheirNames) {
    struct Case {
        const char* what;
        // Type, then the name, the one input and the outputs.
        std::vector<std::pair<LayerType, Names>> layers;
        Names outputs;
        Names rows;
    };
    const Case cases[] = {
        {"the producer writes it, its readers read it",
         {{LAYER_CONVOLUTION, {"conv", "in", "c"}}, {kDropout, {"dr", "c", "out"}}, {LAYER_RELU, {"relu", "c", "r"}}},
         {"out", "r"},
         {"conv: in -> out", "relu: out -> r"}},
        {"a single-input concat",
         {{LAYER_CONVOLUTION, {"conv", "in", "c"}}, {LAYER_CONCAT, {"ct", "c", "out"}}},
         {"out"},
         {"conv: in -> out"}},
        {"a chain of two outputs: the second is a copy of the first",
         {{LAYER_CONVOLUTION, {"conv", "in", "c"}}, {kDropout, {"d1", "c", "x"}}, {kDropout, {"d2", "x", "y"}}},
         {"x", "y"},
         {"conv: in -> x", "d2 copy: x -> y"}},
        {"a network input", {{kDropout, {"dr", "in", "out"}}}, {"out"}, {"dr copy: in -> out"}},
        {"a constant", {{LAYER_CONCAT, {"ct", "k", "out"}}}, {"out"}, {"ct copy: k -> out"}},
        {"a blob that is an output itself",
         {{LAYER_CONVOLUTION, {"conv", "in", "c"}}, {LAYER_CONCAT, {"ct", "c", "out"}}},
         {"c", "out"},
         {"conv: in -> c", "ct copy: c -> out"}},
        {"a split into two outputs",
         {{LAYER_CONVOLUTION, {"conv", "in", "c"}}, {LAYER_SPLITING, {"sp", "c", "o1", "o2"}}},
         {"o1", "o2"},
         {"conv: in -> o1", "sp copy: o1 -> o2"}},
        {"a split of a network input into two outputs",
         {{LAYER_SPLITING, {"sp", "in", "o1", "o2"}}},
         {"o1", "o2"},
         {"sp copy: in -> o1", "sp_o2 copy: in -> o2"}},
        {"a split of a network input into two outputs, the second copy's name taken by a layer and a blob",
         {{LAYER_CONVOLUTION, {"sp_o2", "in", "sp_o2_1"}}, {LAYER_SPLITING, {"sp", "in", "o1", "o2"}}},
         {"sp_o2_1", "o1", "o2"},
         {"sp_o2: in -> sp_o2_1", "sp copy: in -> o1", "sp_o2_2 copy: in -> o2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraphInterpreter g;
        g.AddInput("in", {1, 2, 3, 4});
        g.AddConstant("k", {1, 2}, {1, 2});
        for (const auto& layer : c.layers) {
            const Names& parts = layer.second;
            g.AddLayer(layer.first, parts[0], {parts[1]}, Names(parts.begin() + 2, parts.end()));
        }
        for (const std::string& output : c.outputs) {
            g.AddOutput(output);
        }
        for (ModelType type : {MODEL_TYPE_NCNN, MODEL_TYPE_KRN, MODEL_TYPE_CORVNETV3}) {
            TestGraphInterpreter run = g;
            ASSERT_EQ(RunPass(run, type), KRN_OK);
            EXPECT_EQ(Rows(run.structure()), c.rows);
            EXPECT_EQ(run.structure().outputs, std::set<std::string>(c.outputs.begin(), c.outputs.end()));
            EXPECT_EQ(run.structure().blobs, NamedBlobs(run.structure()));
            // A folded model's graph has been through the pass once when the
            // network runs it: again, it changes nothing.
            ASSERT_EQ(RunPass(run, type), KRN_OK);
            EXPECT_EQ(Rows(run.structure()), c.rows);
            EXPECT_EQ(run.structure().outputs, std::set<std::string>(c.outputs.begin(), c.outputs.end()));
        }
    }

    // An int8 producer that takes the output's name keeps the quantisation
    // it wrote its own blob with.
    TestGraphInterpreter quantized;
    quantized.AddLayer(LAYER_CONVOLUTION, "conv", {"in"}, {"c"});
    quantized.AddLayer(kDropout, "dr", {"c"}, {"out"});
    quantized.AddOutput("out");
    auto scale = std::make_shared<IntScaleResource>();
    quantized.resource().layer_resources["c_scale_data_"] = scale;
    ASSERT_EQ(RunPass(quantized, MODEL_TYPE_KRN), KRN_OK);
    EXPECT_EQ(Rows(quantized.structure()), Names{"conv: in -> out"});
    EXPECT_EQ(quantized.resource().layer_resources["out_scale_data_"], scale);
}

TEST(RemoveLayersTest, FailuresChangeNothing) {
    struct Case {
        const char* what;
        const char* message;
        Names second_input;
        Names second_output;
    };
    const Case cases[] = {
        // Each names a layer it concerns.
        {"duplicated outputs", "layer d2 (Dropout): duplicated output blobs", {"b"}, {"x"}},
        {"one layer writing a blob twice", "layer d2 (Dropout): duplicated output blobs", {"b"}, {"w", "w"}},
        {"circle", "layer d3 (Dropout): rename cycle in removed layers", {"y"}, {"z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraphInterpreter g;
        g.AddLayer(LAYER_CONVOLUTION, "conv", {"in"}, {"a"});
        g.AddLayer(LAYER_CONVOLUTION, "conv2", {"a"}, {"b"});
        g.AddLayer(kDropout, "d1", {"z"}, {"x"});
        g.AddLayer(LAYER_CONVOLUTION, "user", {"a", "x"}, {"u"});
        g.AddLayer(kDropout, "d2", c.second_input, c.second_output);
        g.AddLayer(kDropout, "d3", {"x"}, {"y"});
        g.AddLayer(LAYER_CONVOLUTION, "last", {"x"}, {"o"});
        const auto before = Snapshot(g.structure());
        Status status = RunPass(g);
        EXPECT_EQ(status, KRNERR_INVALID_MODEL);
        EXPECT_EQ(status.message(), c.message);
        EXPECT_EQ(Snapshot(g.structure()), before);
    }
}

// Models whose instances run the pass, on the CPU, packed and Metal devices.

// Within what the device's storage between layers keeps (halves on the
// Metal device).
bool Agrees(DeviceType device, const std::vector<float>& expected, const std::vector<float>& actual) {
    const float tolerance = nimbo_test::JudgementOf(device, PRECISION_HIGH).tolerance;
    return nimbo_test::FirstDisagreement(expected, actual, tolerance) == -1;
}

// A Flatten from `flatten_axis` of data of `dims`, then an InnerProduct of
// axis 1 with `outputs` outputs, `weights` weights and a bias, in the
// engine's own format.
struct FlattenModel {
    const char* what;
    DimsVector dims;
    int flatten_axis;
    int outputs;
    int weights;
    // The output's dims; empty: refused, with this in the message.
    DimsVector out_dims;
    std::string refusal;
};

std::vector<float> FlattenWeights(int count) {
    return nimbo_test::RandomFloats(static_cast<size_t>(count), 7, -0.5f, 0.5f);
}

std::vector<float> FlattenBias(int count) {
    return nimbo_test::RandomFloats(static_cast<size_t>(count), 9, -1.0f, 1.0f);
}

nimbo_test::PackedNet OwnFlattenModel(const FlattenModel& m) {
    std::string input = "data " + std::to_string(m.dims.size());
    for (int dim : m.dims) {
        input += " " + std::to_string(dim);
    }
    const std::string proto =
        nimbo_test::OwnDescription("1 3 1 4206624772", input + " 0", "out",
                                   {"Flatten flat 1 1 data f " + std::to_string(m.flatten_axis),
                                    "InnerProduct ip 1 1 f out " + std::to_string(m.outputs) + " 1 0 1"});
    const std::string model = nimbo_test::OwnModel(1, [&](Serializer& s) {
        nimbo_test::PutLayerHeader(s, "InnerProduct", "ip");
        s.PutString("ip");
        nimbo_test::PutFloatBuffer(s, FlattenWeights(m.weights), {m.weights});
        nimbo_test::PutFloatBuffer(s, FlattenBias(m.outputs), {m.outputs});
    });
    return {proto, model};
}

// The description computed by hand: rows of the dims before the axis, each
// the dims from it on, through the weights.
std::vector<float> FlattenByHand(const FlattenModel& m, const std::vector<float>& data) {
    const int rows = DimsVectorUtils::Count(m.dims, 0, m.flatten_axis);
    const int length = DimsVectorUtils::Count(m.dims, m.flatten_axis);
    const std::vector<float> weights = FlattenWeights(m.weights);
    const std::vector<float> bias = FlattenBias(m.outputs);
    std::vector<float> out;
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < m.outputs; ++k) {
            double sum = bias[k];
            for (int j = 0; j < length; ++j) {
                sum += static_cast<double>(weights[k * length + j]) * data[r * length + j];
            }
            out.push_back(static_cast<float>(sum));
        }
    }
    return out;
}

// The Flatten goes only where the InnerProduct reads its input alike: the
// models compute what their description says on every device, in the own
// format and the second format, or are refused by every one.
TEST(RemoveLayersNetTest, FlattenBeforeInnerProductComputesAsDescribed) {
    const FlattenModel models[] = {
        {"from axis 2", {1, 2, 3, 4}, 2, 3, 36, {2, 3}, ""},
        {"from axis 0 over a batch of 2", {2, 2, 3, 4}, 0, 8, 384, {1, 8}, ""},
        {"from axis 1, dropped", {2, 2, 3, 4}, 1, 3, 72, {2, 3}, ""},
        // The InnerProduct reads an input of one dim, or of five, as the
        // Flatten would have given it: [6, 1], [2, 24].
        {"from axis 1 of one dim, dropped", {6}, 1, 3, 3, {6, 3}, ""},
        {"from axis 1 of five dims, dropped", {2, 2, 3, 2, 2}, 1, 3, 72, {2, 3}, ""},
        {"from axis 2 with weights for 24 inputs",
         {1, 2, 3, 4},
         2,
         3,
         72,
         {},
         "InnerProductLayer ip: the weights hold 72 values where 3 outputs of input length 12 need 36"},
    };
    for (const FlattenModel& m : models) {
        SCOPED_TRACE(m.what);
        const nimbo_test::PackedNet own = OwnFlattenModel(m);
        // The second format: the own-format model packed by its writer.
        KRN read;
        ModelConfig config;
        config.model_type = MODEL_TYPE_KRN;
        config.params = {own.proto, own.model};
        ASSERT_EQ(read.Init(config), KRN_OK);
        nimbo_test::PackedNet second;
        ASSERT_EQ(nimbo_test::PackNet(*read.GetNetStructure(), *read.GetNetResource(), 3, &second), KRN_OK);

        const std::vector<float> data = nimbo_test::RandomFloats(DimsVectorUtils::Count(m.dims), 5);
        const std::vector<float> expected = FlattenByHand(m, data);
        const std::pair<ModelType, nimbo_test::PackedNet> formats[] = {{MODEL_TYPE_KRN, own},
                                                                       {MODEL_TYPE_CORVNETV3, second}};
        for (const auto& format : formats) {
            for (DeviceType device : kDevices) {
                SCOPED_TRACE(testing::Message() << "format " << format.first << " device " << device);
                auto made =
                    nimbo_test::CreateModelInstance(format.first, format.second.proto, format.second.model, device);
                if (m.out_dims.empty()) {
                    EXPECT_EQ(made.status, KRNERR_PARAM_ERR);
                    EXPECT_EQ(made.status.message(), m.refusal);
                    continue;
                }
                if (!made.instance) {
                    ADD_FAILURE() << made.status.description();
                    continue;
                }
                const DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, {{"data", data}});
                if (run.status != KRN_OK || run.outputs.count("out") == 0) {
                    ADD_FAILURE() << run.status.description();
                    continue;
                }
                EXPECT_EQ(run.dims.at("out"), m.out_dims);
                EXPECT_TRUE(Agrees(device, expected, run.outputs.at("out")));
            }
        }
    }
}

// ncnn declares as outputs the blobs no layer reads: behind a Dropout or a
// single-input Concat, or a Split into two unread blobs, those keep their
// names on every device and hold what the layer before gave.
TEST(RemoveLayersNetTest, OutputsOfDroppedLayersKeepTheirNames) {
    const std::string input = "Input data 0 1 data 0=3 1=2 2=4";
    const std::string conv = "Convolution cv 1 1 data c 0=2 1=1 5=1 6=8";
    const auto net = [](const std::vector<std::string>& lines) {
        std::string text = "7767517\n" + std::to_string(lines.size()) + " 9\n";
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    };
    const std::string weights =
        nimbo_test::WeightBytes().Filter(nimbo_test::RandomFloats(8, 3)).Floats({0.5f, -0.25f}).str();
    const struct {
        const char* what;
        std::vector<std::string> lines;
        Names outputs;
        // The same values under the name "c".
        bool convolved;
    } cases[] = {
        {"dropout", {input, conv, "Dropout dr 1 1 c out"}, {"out"}, true},
        {"single-input concat", {input, conv, "Concat ct 1 1 c out"}, {"out"}, true},
        {"split into two unread blobs", {input, conv, "Split sp 1 2 c o1 o2"}, {"o1", "o2"}, true},
        {"dropout of the input", {input, "Dropout dr 1 1 data out"}, {"out"}, false},
    };
    const std::vector<float> data = nimbo_test::RandomFloats(24, 4);
    for (const auto& c : cases) {
        for (DeviceType device : kDevices) {
            SCOPED_TRACE(testing::Message() << c.what << ", device " << device);
            auto made = nimbo_test::CreateNcnnInstance(
                net(c.lines), c.convolved ? weights : nimbo_test::WeightBytes().Int(0).str(), device);
            ASSERT_EQ(made.status, KRN_OK) << made.status.description();
            const DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, {{"data", data}});
            ASSERT_EQ(run.status, KRN_OK) << run.status.description();
            const DeviceRun reference =
                c.convolved ? nimbo_test::RunNcnn(net({input, conv}), weights, device, {{"data", data}}) : run;
            const std::vector<float> expected = c.convolved ? reference.outputs.at("c") : data;
            Names names;
            for (const auto& output : run.outputs) {
                names.push_back(output.first);
                EXPECT_TRUE(Agrees(device, expected, output.second)) << output.first;
                EXPECT_EQ(run.dims.at(output.first), (DimsVector{1, c.convolved ? 2 : 4, 2, 3})) << output.first;
            }
            EXPECT_EQ(names, c.outputs);
        }
    }
}

}  // namespace
}  // namespace krni
