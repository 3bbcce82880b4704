/*
 * Builds a network that averages each channel over height and width, then adds zero, which changes
 * no value but names the result "feature".
 */
#include "face_feature_network.h"

namespace nimbo_test {

TinyNetworkFiles WritePooledFaceFeatureNetwork(const ScratchDir& dir, const std::string& name, int size) {
    TestGraphInterpreter graph;
    graph.AddInput("input", {1, 4, size, size});
    AddReduceMean(graph, "pool", "input", "pooled", {2, 3}, true);
    AddBinaryWithConstant(graph, krni::LAYER_ADD, "Add", "keep", "pooled", "feature", {1, 1, 1, 1}, {0.0f});
    graph.AddOutput("feature");
    return WriteTinyNetwork(graph, dir, name);
}

}  // namespace nimbo_test
