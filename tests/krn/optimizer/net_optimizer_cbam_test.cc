/*
 * Runs two graph passes that merge sibling layers reading the same blob: a mean and a max
 * reduction together with the Concat that joins them, and a global average pooling together with a
 * later global max pooling. Tables of small graphs hold the shapes that must merge and the near
 * misses that must stay as they are. RunPass checks which device the pass accepts and then
 * rewrites the graph in place, after which the tests compare the names, types, inputs and outputs
 * of the layers left behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "optimizer_test_kit.h"
#include "support/test_graph.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;
using optimizer_test::Layer;
using optimizer_test::LayerNames;
using optimizer_test::Pass;
typedef std::vector<std::string> Names;

constexpr DeviceType kCbamDevice = static_cast<DeviceType>(0x1020);

std::shared_ptr<ReduceLayerParam> Reduce(std::vector<int> axes) {
    auto param = std::make_shared<ReduceLayerParam>();
    param->axes = axes;
    param->keep_dims = 1;
    return param;
}

// The EXPECT checks do not end the function, so Optimize still runs after a failed device check
// and its status reaches the caller's ASSERT.
Status RunPass(const char* pass, TestGraphInterpreter& graph) {
    NetworkConfig config;
    config.device_type = kCbamDevice;
    EXPECT_TRUE(Pass(pass)->IsSupported(config));
    config.device_type = DEVICE_ARM;
    EXPECT_FALSE(Pass(pass)->IsSupported(config));
    return Pass(pass)->Optimize(&graph.structure(), &graph.resource());
}

TEST(CbamFusedReduceTest, FusesMeanMaxConcatOfOneBlob) {
    struct Case {
        const char* what;
        bool max_first;
        std::vector<int> axes;
        bool swapped_concat;
        bool with_conv;
        bool fused;
    };
    // The first row is the pattern that fuses. Each later row changes one property of it, so a
    // failure points at the condition that no longer holds.
    const Case cases[] = {
        {"pattern", false, {1}, false, true, true},
        {"max first", true, {1}, false, true, false},
        {"concat of (max, mean)", false, {1}, true, true, false},
        {"axes (1, 2)", false, {1, 2}, false, true, false},
        {"axis 2", false, {2}, false, true, false},
        {"only three layers", false, {1}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraphInterpreter g;
        auto add_mean = [&] { g.AddLayer(LAYER_REDUCE_MEAN, "mean", {"x"}, {"avg"}, Reduce(c.axes)); };
        auto add_max = [&] { g.AddLayer(LAYER_REDUCE_MAX, "max", {"x"}, {"mx"}, Reduce(c.axes)); };
        if (c.max_first) {
            add_max();
            add_mean();
        } else {
            add_mean();
            add_max();
        }
        g.AddLayer(LAYER_CONCAT, "concat", c.swapped_concat ? Names{"mx", "avg"} : Names{"avg", "mx"}, {"cat"},
                   std::make_shared<ConcatLayerParam>());
        // Without the convolution the graph ends at Concat. Its three layers match the pattern,
        // yet the pass must leave them alone.
        if (c.with_conv) {
            g.AddLayer(LAYER_CONVOLUTION, "conv", {"cat"}, {"o"});
        }
        ASSERT_EQ(RunPass("net_optimizer_cbam_fused_reduce", g), KRN_OK);
        if (!c.fused) {
            // An unfused graph is judged by its layer count alone, and the checks on the merged
            // layer are skipped.
            EXPECT_EQ(g.structure().layers.size(), c.with_conv ? 4u : 3u);
            continue;
        }
        // The merged layer takes over the Concat's name and its output cat, so the convolution
        // needs no rewiring. It reads x directly, because the layers that wrote avg and mx are
        // gone.
        EXPECT_EQ(LayerNames(g.structure()), (Names{"concat", "conv"}));
        const LayerInfo& fused = Layer(g.structure(), "concat");
        EXPECT_EQ(fused.type, LAYER_CBAM_FUSED_REDUCE);
        EXPECT_EQ(fused.type_str, "CbamFusedReduce");
        EXPECT_EQ(fused.inputs, Names{"x"});
        EXPECT_EQ(fused.outputs, Names{"cat"});
    }
}

struct Pooling {
    int type;
    std::vector<int> kernels;
};

// Poolings of x at the given positions, unrelated layers elsewhere.
TestGraphInterpreter PoolingGraph(const std::vector<std::pair<int, Pooling>>& poolings, int count) {
    TestGraphInterpreter g;
    for (int i = 0; i < count; ++i) {
        // The position makes names and outputs unique: position 2 gives layer l2 writing l2_out.
        const std::string name = "l" + std::to_string(i);
        bool pooled = false;
        for (const auto& p : poolings) {
            if (p.first == i) {
                auto param = std::make_shared<PoolingLayerParam>();
                param->pool_type = p.second.type;
                param->kernels = p.second.kernels;
                g.AddLayer(LAYER_POOLING, name, {"x"}, {name + "_out"}, param);
                pooled = true;
            }
        }
        if (!pooled) {
            // The filler layers read y, so the poolings are the only readers of x.
            g.AddLayer(LAYER_RELU, name, {"y"}, {name + "_out"});
        }
    }
    return g;
}

TEST(CbamFusedPoolingTest, PairsAGlobalAverageWithALaterGlobalMax) {
    // Type 1 is average and type 0 is max. Kernels of {0, 0} mean global pooling, in contrast to
    // the 7x7 and 3x3 rows, which must not fuse.
    const Pooling avg{1, {0, 0}};
    const Pooling max{0, {0, 0}};
    struct Case {
        const char* what;
        std::vector<std::pair<int, Pooling>> poolings;
        Names layers;
    };
    // At distance 3, l2 and l5 merge into a layer that is named l5 but sits in the place of l2,
    // hence l5 before l3. Distance 5 is too far apart. With max poolings at 3 and 4 the nearer one
    // is taken, so l4 survives.
    const Case cases[] = {
        {"distance 3", {{2, avg}, {5, max}}, {"l0", "l1", "l5", "l3", "l4", "l6", "l7"}},
        {"distance 5", {{2, avg}, {7, max}}, {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7"}},
        {"max first", {{2, max}, {3, avg}}, {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7"}},
        {"average over 7x7", {{2, {1, {7, 7}}}, {3, max}}, {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7"}},
        {"local max", {{2, avg}, {3, {0, {3, 3}}}}, {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7"}},
        {"two max candidates", {{2, avg}, {3, max}, {4, max}}, {"l0", "l1", "l3", "l4", "l5", "l6", "l7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraphInterpreter g = PoolingGraph(c.poolings, 8);
        ASSERT_EQ(RunPass("net_optimizer_cbam_fused_pooling", g), KRN_OK);
        EXPECT_EQ(LayerNames(g.structure()), c.layers);
    }
    // The pair opens this graph, so the merged layer is layers[0]. It keeps the max pooling's name
    // and both outputs, the average first, so readers of either blob still find it.
    TestGraphInterpreter g = PoolingGraph({{0, avg}, {1, max}}, 8);
    ASSERT_EQ(RunPass("net_optimizer_cbam_fused_pooling", g), KRN_OK);
    const LayerInfo& fused = *g.structure().layers[0];
    EXPECT_EQ(fused.type, LAYER_CBAM_FUSED_POOLING);
    EXPECT_EQ(fused.type_str, "CbamFusedPooling");
    EXPECT_EQ(fused.name, "l1");
    EXPECT_EQ(fused.inputs, Names{"x"});
    EXPECT_EQ(fused.outputs, (Names{"l0_out", "l1_out"}));

    // The pair that fuses among eight layers has to stay unfused in a graph of three.
    TestGraphInterpreter small = PoolingGraph({{0, avg}, {1, max}}, 3);
    ASSERT_EQ(RunPass("net_optimizer_cbam_fused_pooling", small), KRN_OK);
    EXPECT_EQ(small.structure().layers.size(), 3u);
}

}  // namespace
}  // namespace krni
