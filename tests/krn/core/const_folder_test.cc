#include "krn/core/const_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "krn/interpreter/net_resource.h"
#include "krn/layer/base_layer.h"
#include "observed_graph.h"
#include "support/spy_layer.h"
#include "support/test_layers.h"

namespace krni {
namespace {

using nimbo_test::Int32Values;
using nimbo_test::kShapeTestLayerType;
using nimbo_test::kSpyLayerType;
using nimbo_test::TestGraphInterpreter;

// Reveals which layer objects a network made.
class NetworkProbe : public DefaultNetwork {
public:
    std::vector<std::string> LayerNames() {
        std::vector<std::string> names;
        for (BaseLayer* layer : layers_) {
            names.push_back(layer->GetLayerName());
        }
        return names;
    }
};

// One layer per way data can enter a layer (spy layers copy input 0 to output 0):
//   shape = Shape(x)    -> s  changes with the input shape
//   mix12 = Spy(s, k)   -> a  inputs of status 1 and 2
//   mix01 = Spy(x, a)   -> b  an ordinary input and a status-1 input
//   all2  = Spy(k2)     -> c  nothing but a model constant
//   mix0k = Spy(x, k3)  -> d  an ordinary input and a model constant
// The outputs are b and d, and s and c of folded layers.
std::shared_ptr<TestGraphInterpreter> FoldingGraph() {
    nimbo_test::RegisterTestLayers();
    nimbo_test::RegisterSpyLayer();
    auto graph = std::make_shared<TestGraphInterpreter>();
    graph->AddInput("x", {1, 2, 2, 2});
    graph->AddLayer(kShapeTestLayerType, "shape", {"x"}, {"s"}, nullptr, "Shape");
    graph->AddLayer(kSpyLayerType, "mix12", {"s", "k"}, {"a"});
    graph->AddLayer(kSpyLayerType, "mix01", {"x", "a"}, {"b"});
    graph->AddLayer(kSpyLayerType, "all2", {"k2"}, {"c"});
    graph->AddLayer(kSpyLayerType, "mix0k", {"x", "k3"}, {"d"});
    graph->AddConstant("k", {4}, {5, 6, 7, 8});
    graph->AddConstant("k2", {1}, {1});
    graph->AddConstant("k3", {1}, {2});
    graph->AddOutput("b");
    graph->AddOutput("d");
    graph->AddOutput("s");
    graph->AddOutput("c");
    return graph;
}

NetworkConfig NaiveConfig() {
    NetworkConfig config;
    config.device_type = DEVICE_NAIVE;
    return config;
}

TEST(ConstFolderTest, PublishesFoldedLayersAndTheConstantsCrossingIntoTheRest) {
    auto graph = FoldingGraph();
    NetResource* resource = graph->GetNetResource();
    NetworkConfig config = NaiveConfig();
    config.device_type = DEVICE_ARM;  // the folder runs on the CPU device whatever is asked
    ModelConfig model;
    ConstFolder folder;
    ASSERT_EQ(folder.Init(config, model, graph.get(), {}, {}), KRN_OK);

    EXPECT_EQ(resource->const_layer_names, (std::set<std::string>{"shape", "mix12", "all2"}));
    EXPECT_EQ(resource->shape_dependent_layer_names, (std::set<std::string>{"shape", "mix12"}));
    // k enters a status-1 layer, a enters and k3 an ordinary one; k2 stays
    // inside the constant part. The outputs s and c reach the host only
    // through the folder.
    EXPECT_EQ(resource->constant_flags, (ConstantResourceFlag{{"a", 1}, {"c", 2}, {"k", 2}, {"k3", 2}, {"s", 1}}));
    EXPECT_EQ(Int32Values(resource->constants["a"]), (std::vector<int32_t>{1, 2, 2, 2}));
    EXPECT_EQ(Int32Values(resource->constants["s"]), (std::vector<int32_t>{1, 2, 2, 2}));
    ASSERT_NE(resource->constants["c"], nullptr);
    EXPECT_EQ(resource->constants["c"]->GetBufferDims(), (DimsVector{1}));
    EXPECT_EQ(resource->blob_shapes["x"], (DimsVector{1, 2, 2, 2}));
    EXPECT_EQ(resource->blob_shapes["a"], (DimsVector{4}));
    EXPECT_EQ(resource->blob_shapes["d"], (DimsVector{1, 2, 2, 2}));

    // The network that runs the model makes objects only for the layers left.
    NetworkConfig naive = NaiveConfig();
    NetworkProbe network;
    ASSERT_EQ(network.Init(naive, model, graph.get(), {}, {}, true), KRN_OK);
    EXPECT_EQ(network.LayerNames(), (std::vector<std::string>{"mix01", "mix0k"}));
    EXPECT_EQ(network.Forward(), KRN_OK);
}

TEST(ConstFolderTest, FoldsAgainOnlyWhenADimChanges) {
    auto graph = FoldingGraph();
    NetResource* resource = graph->GetNetResource();
    NetworkConfig config = NaiveConfig();
    ModelConfig model;
    ConstFolder folder;
    ASSERT_EQ(folder.Init(config, model, graph.get(), {}, {}), KRN_OK);

    const auto published = resource->constants["a"];
    ASSERT_EQ(folder.Reshape({{"x", {1, 2, 2, 2}}}), KRN_OK);
    EXPECT_EQ(resource->constants["a"], published);

    ASSERT_EQ(folder.Reshape({{"x", {1, 2, 3, 5}}}), KRN_OK);
    EXPECT_EQ(Int32Values(resource->constants["a"]), (std::vector<int32_t>{1, 2, 3, 5}));
    EXPECT_EQ(resource->blob_shapes["b"], (DimsVector{1, 2, 3, 5}));

    // An unknown name fails before any dim changes, so the next request still folds.
    EXPECT_EQ(folder.Reshape({{"x", {1, 1, 1, 1}}, {"zz", {1}}}), KRNERR_PARAM_ERR);
    EXPECT_EQ(Int32Values(resource->constants["a"]), (std::vector<int32_t>{1, 2, 3, 5}));
    ASSERT_EQ(folder.Reshape({{"x", {1, 1, 1, 1}}}), KRN_OK);
    EXPECT_EQ(Int32Values(resource->constants["a"]), (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST(ConstFolderTest, OptimizedNetKeepsLayersAndConstantsByFlag) {
    auto graph = FoldingGraph();
    NetResource* resource = graph->GetNetResource();
    resource->layer_resources["mix01"] = std::make_shared<LayerResource>();
    resource->layer_resources["all2"] = std::make_shared<LayerResource>();
    NetworkConfig config = NaiveConfig();
    ModelConfig model;
    ConstFolder folder;
    ASSERT_EQ(folder.Init(config, model, graph.get(), {}, {}), KRN_OK);

    struct Case {
        int flag;
        std::vector<std::string> layers;
        std::set<std::string> constants;
    };
    const Case cases[] = {
        {0, {"shape", "mix12", "mix01", "mix0k"}, {}},
        {1, {"mix01", "mix0k"}, {"a", "k3"}},
        {2, {"shape", "mix12", "mix01", "mix0k"}, {"k", "k3"}},
        // Only the change status of the flag counts.
        {0x10001, {"mix01", "mix0k"}, {"a", "k3"}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<NetStructure> structure;
        std::shared_ptr<NetResource> optimized;
        ASSERT_EQ(folder.GetOptimizedNet(structure, optimized, c.flag), KRN_OK) << c.flag;
        std::vector<std::string> layers;
        for (const auto& layer : structure->layers) {
            layers.push_back(layer->name);
        }
        EXPECT_EQ(layers, c.layers) << c.flag;
        std::set<std::string> constants;
        for (const auto& constant : optimized->constants) {
            constants.insert(constant.first);
        }
        EXPECT_EQ(constants, c.constants) << c.flag;
        EXPECT_EQ(optimized->layer_resources.size(), 1u) << c.flag;
        EXPECT_EQ(optimized->layer_resources.count("mix01"), 1u) << c.flag;
        EXPECT_EQ(structure->input_shapes, graph->GetNetStructure()->input_shapes);
        EXPECT_EQ(structure->outputs, graph->GetNetStructure()->outputs);
        EXPECT_EQ(optimized->const_layer_names, resource->const_layer_names);
    }
}

// A record value the folding run computes from the dims (a TopK's k from a
// Shape) is published, as every folded value, only when the whole run holds:
// a run the TopK then refuses (an axis beyond the new rank) leaves the
// constants of the last good dims.
TEST(ConstFolderTest, ARefusedRunPublishesNoRecordValue) {
    nimbo_test::RegisterTestLayers();
    auto graph = std::make_shared<TestGraphInterpreter>();
    graph->AddInput("x", {1, 2, 2, 2});
    graph->AddLayer(kShapeTestLayerType, "shape", {"x"}, {"s"}, nullptr, "Shape");
    auto top = std::make_shared<TopKLayerParam>();
    top->axis = 3;
    graph->AddLayer(LAYER_TOPK, "tk", {"x", "s"}, {"v", "i"}, top, "TopK");
    graph->AddOutput("v");
    graph->AddOutput("i");
    NetResource* resource = graph->GetNetResource();
    NetworkConfig config = NaiveConfig();
    ModelConfig model;
    ConstFolder folder;
    ASSERT_EQ(folder.Init(config, model, graph.get(), {}, {}), KRN_OK);
    EXPECT_EQ(Int32Values(resource->constants["s"]), (std::vector<int32_t>{1, 2, 2, 2}));

    EXPECT_NE(folder.Reshape({{"x", {3, 2}}}), KRN_OK);
    EXPECT_EQ(Int32Values(resource->constants["s"]), (std::vector<int32_t>{1, 2, 2, 2}));
}

TEST(ConstFolderTest, LayerWithoutObjectIsAnInternalError) {
    auto graph = FoldingGraph();
    NetworkConfig config = NaiveConfig();
    ModelConfig model;
    ConstFolder folder;
    ASSERT_EQ(folder.Init(config, model, graph.get(), {}, {}), KRN_OK);
    graph->AddLayer(kSpyLayerType, "late", {"x"}, {"e"});
    std::shared_ptr<NetStructure> structure;
    std::shared_ptr<NetResource> optimized;
    const Status status = folder.GetOptimizedNet(structure, optimized, 1);
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "layer is nil, internal error");
}

}  // namespace
}  // namespace krni
