/*
 * Assembles a network small enough to work out its outputs by hand, and writes it as a file pair.
 * ExpressionNet chains input, pooling and two projections that both read the "mean" blob, then
 * packs structure and weights together. WriteDeepFacePair takes such a packed net and enciphers
 * only the description, so the key passed there has to be the one the reader uses.
 */
#include "support/expression_net.h"

#include <fstream>

#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "support/own_model.h"
#include "support/test_graph.h"
#include "support/tiny_network.h"

namespace nimbo_test {

namespace {

// The buffer size is in bytes, so a {52, 3} weight matrix of floats takes 624.
krni::RawBuffer FloatBuffer(std::vector<float> values, const krni::DimsVector& dims) {
    krni::RawBuffer buffer(static_cast<int>(values.size() * sizeof(float)), reinterpret_cast<char*>(values.data()),
                           dims);
    buffer.SetDataType(krni::DATA_TYPE_FLOAT);
    return buffer;
}

// Inner product of the three channel means: out[j] = sign·m[j mod 3] + bias[j].
void AddProjection(TestGraphInterpreter& graph, const std::string& name, int outputs, float sign, bool offset) {
    auto param = std::make_shared<krni::InnerProductLayerParam>();
    param->num_output = outputs;
    param->has_bias = 1;
    param->axis = 1;
    std::vector<float> weights(static_cast<size_t>(outputs) * 3, 0.f);
    std::vector<float> bias(static_cast<size_t>(outputs), 0.f);
    for (int j = 0; j < outputs; ++j) {
        // Weights are row-major with three columns, and each row has one non-zero entry. For j = 4
        // that is index 13, row 4 column 1, so the output is sign·m[1] plus the bias.
        weights[static_cast<size_t>(j * 3 + j % 3)] = sign;
        bias[static_cast<size_t>(j)] = offset ? static_cast<float>(j) : 0.f;
    }
    auto resource = std::make_shared<krni::InnerProductLayerResource>();
    resource->weight_handle = FloatBuffer(weights, {outputs, 3});
    resource->bias_handle = FloatBuffer(bias, {outputs});
    graph.AddLayer(krni::LAYER_INNER_PRODUCT, name, {"mean"}, {name}, param, "InnerProduct");
    graph.resource().layer_resources[name] = resource;
    graph.AddOutput(name);
}

}  // namespace

PackedNet ExpressionNet(int height, int width, int exp_outputs) {
    TestGraphInterpreter graph;
    graph.AddInput("data", {1, 3, height, width});
    graph.structure().input_data_types["data"] = krni::DATA_TYPE_FLOAT;
    AddGlobalAveragePool(graph, "pool", "data", "mean");
    AddProjection(graph, "exp", exp_outputs, 1.f, true);
    AddProjection(graph, "pose", 6, -1.f, false);
    return PackSecondFormat(graph.structure(), graph.resource());
}

bool WriteDeepFacePair(const std::string& dir, const PackedNet& net, const std::string& key) {
    std::ofstream proto(dir + "/deepface.corvproto.kzt", std::ios::binary);
    proto << Encipher(net.proto, key);
    std::ofstream model(dir + "/deepface.corvmodel", std::ios::binary);
    model << net.model;
    // The streams buffer their output, so a write error may show only at the flush; a file that
    // failed to open also gives false here.
    return proto.flush().good() && model.flush().good();
}

}  // namespace nimbo_test
