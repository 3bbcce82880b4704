#include "krn/optimizer/net_optimizer_remove_layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimizer_test_kit.h"
#include "support/test_graph.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;
using optimizer_test::Layer;
using optimizer_test::LayerNames;
using optimizer_test::Pass;
using optimizer_test::Snapshot;
typedef std::vector<std::string> Names;

constexpr LayerType kDropout = static_cast<LayerType>(11);

Status RunPass(TestGraphInterpreter& graph, ModelType model_type = MODEL_TYPE_NCNN) {
    graph.structure().model_type = model_type;
    return Pass("net_optimizer_remove_layers")->Optimize(&graph.structure(), &graph.resource());
}

TEST(RemoveLayersTest, ReadersAndOutputsReachTheFirstProducer) {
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
    EXPECT_EQ(g.structure().outputs, std::set<std::string>{"cat"});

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

// A Flatten goes only where InnerProducts alone read it: they flatten
// themselves, anything else would see another shape.
TEST(RemoveLayersTest, FlattenOnlyBeforeInnerProducts) {
    struct Case {
        const char* what;
        std::vector<LayerType> readers;
        bool removed;
    };
    const Case cases[] = {
        {"inner products", {LAYER_INNER_PRODUCT, LAYER_INNER_PRODUCT}, true},
        {"a concat", {LAYER_INNER_PRODUCT, LAYER_CONCAT}, false},
        {"a softmax", {LAYER_SOFTMAX}, false},
        {"no reader", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraphInterpreter g;
        g.AddLayer(LAYER_PERMUTE, "permute", {"in"}, {"p"});
        g.AddLayer(LAYER_FLATTEN, "flatten", {"p"}, {"f"});
        for (size_t i = 0; i < c.readers.size(); ++i) {
            g.AddLayer(c.readers[i], "r" + std::to_string(i), {"f", "other"}, {"o" + std::to_string(i)});
        }
        ASSERT_EQ(RunPass(g), KRN_OK);
        EXPECT_EQ(LayerNames(g.structure()).size(), c.readers.size() + (c.removed ? 1 : 2));
    }
}

TEST(RemoveLayersTest, FailuresChangeNothing) {
    struct Case {
        const char* what;
        const char* message;
        Names second_input;
        Names second_output;
    };
    const Case cases[] = {
        {"duplicated outputs", "duplicated output blobs", {"b"}, {"x"}},
        {"circle", "rename cycle in removed layers", {"y"}, {"z"}},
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

}  // namespace
}  // namespace krni
