#include "support/expression_net.h"

#include <fstream>
#include <sstream>

#include "krn/interpreter/corvnetv3/model_packer.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "support/own_model.h"
#include "support/scratch_dir.h"
#include "support/test_graph.h"

namespace nimbo_test {

namespace {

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

// Layers read from another format may carry type texts the writer cannot
// write (an ncnn "ConvolutionDepthWise"): each gets the first plain text of
// its layer type that the second format reads back.
void UseWritableTypeTexts(krni::NetStructure& structure) {
    const auto& table = krni::GetLayerTypeNameTable();
    for (auto& layer : structure.layers) {
        if (!layer || krni::GlobalConvertLayerType(layer->type_str) != krni::LAYER_NOT_SUPPORT) continue;
        for (const auto& entry : table) {
            if (entry.second == layer->type && entry.first.rfind("Quantized", 0) != 0) {
                layer->type_str = entry.first;
                if (layer->param) layer->param->type = entry.first;
                break;
            }
        }
    }
}

}  // namespace

PackedNet PackSecondFormat(krni::NetStructure& structure, krni::NetResource& resource) {
    UseWritableTypeTexts(structure);
    ScratchDir dir;
    corvnetv3::ModelPacker packer(&structure, &resource);
    if (packer.Pack(dir.File("net.corvproto"), dir.File("net.corvmodel")) != krni::KRN_OK) {
        return {};
    }
    return {ReadFileBytes(dir.File("net.corvproto")), ReadFileBytes(dir.File("net.corvmodel"))};
}

PackedNet ExpressionNet(int height, int width) {
    TestGraphInterpreter graph;
    graph.AddInput("data", {1, 3, height, width});
    graph.structure().input_data_types["data"] = krni::DATA_TYPE_FLOAT;
    auto pool = std::make_shared<krni::PoolingLayerParam>();
    pool->pool_type = 1;
    pool->kernels = pool->kernels_declared = {0, 0};
    pool->strides = {1, 1};
    pool->pads = {0, 0, 0, 0};
    pool->kernel_dim_indices = {-1, -1};
    pool->pad_type = -1;
    pool->ceil_mode = 0;
    pool->is_global = 1;
    graph.AddLayer(krni::LAYER_POOLING, "pool", {"data"}, {"mean"}, pool, "Pooling");
    AddProjection(graph, "exp", 52, 1.f, true);
    AddProjection(graph, "pose", 6, -1.f, false);
    return PackSecondFormat(graph.structure(), graph.resource());
}

bool WriteDeepFacePair(const std::string& dir, const PackedNet& net, const std::string& key) {
    std::ofstream proto(dir + "/deepface.corvproto.kzt", std::ios::binary);
    proto << Encipher(net.proto, key);
    std::ofstream model(dir + "/deepface.corvmodel", std::ios::binary);
    model << net.model;
    return proto.flush().good() && model.flush().good();
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace nimbo_test
