/*
 * Assembles small graphs from reduce-mean and binary layers and writes them out as a proto and
 * model file pair for tests. The Add functions append layers to the graph's structure and put any
 * constant in its resource map under the layer's name. WriteTinyNetwork hands both to the packer,
 * so the layers must be in place before it is called. With a key, each packed file is read back,
 * enciphered and replaced.
 */
#include "support/tiny_network.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "krn/interpreter/corvnetv3/model_packer.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "support/own_model.h"

namespace nimbo_test {

namespace {

// Binary mode keeps the packed bytes unchanged; a file that can't be opened reads as an empty
// string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces the file at path by its enciphered copy at path + ".kzt".
std::string EncipherFile(const ScratchDir& dir, const std::string& path, const std::string& key) {
    // Write takes a name relative to dir, so the directory and its separator are cut off:
    // "/tmp/a/net.proto" in "/tmp/a" becomes "net.proto.kzt". The path must therefore lie directly
    // under dir.
    const std::string name = path.substr(dir.Path().size() + 1) + ".kzt";
    const std::string enciphered = dir.Write(name, Encipher(ReadAll(path), key));
    std::remove(path.c_str());
    return enciphered;
}

}  // namespace

TinyNetworkFiles WriteTinyNetwork(TestGraphInterpreter& graph, const ScratchDir& dir, const std::string& name,
                                  const std::string& key) {
    TinyNetworkFiles files{dir.File(name + ".proto"), dir.File(name + ".model")};
    for (const auto& input : graph.structure().input_shapes) {
        // emplace leaves a type the test has already set; only inputs without one become float.
        graph.structure().input_data_types.emplace(input.first, krni::DATA_TYPE_FLOAT);
    }
    corvnetv3::ModelPacker packer(&graph.structure(), &graph.resource());
    const krni::Status status = packer.Pack(files.proto, files.model);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; the file paths
    // are returned even after a failure.
    EXPECT_EQ(status, krni::KRN_OK) << status.description();
    if (!key.empty()) {
        files.proto = EncipherFile(dir, files.proto, key);
        files.model = EncipherFile(dir, files.model, key);
    }
    return files;
}

void AddBinaryWithConstant(TestGraphInterpreter& graph, krni::LayerType type, const std::string& type_str,
                           const std::string& name, const std::string& input, const std::string& output,
                           const krni::DimsVector& dims, const std::vector<float>& values) {
    auto param = std::make_shared<krni::MultidirBroadcastLayerParam>();
    param->weight_input_index = 1;
    graph.AddLayer(type, name, {input}, {output}, param, type_str);
    auto resource = std::make_shared<krni::EltwiseLayerResource>();
    // The cast to char* would not compile on the const values, hence a mutable copy. The buffer
    // size is in bytes: three values take 12.
    std::vector<float> copy = values;
    resource->constant =
        krni::RawBuffer(static_cast<int>(copy.size() * sizeof(float)), reinterpret_cast<char*>(copy.data()), dims);
    resource->constant.SetDataType(krni::DATA_TYPE_FLOAT);
    // The map is keyed by layer name, so a second layer of the same name would replace this
    // constant.
    graph.resource().layer_resources[name] = resource;
}

void AddReduceMean(TestGraphInterpreter& graph, const std::string& name, const std::string& input,
                   const std::string& output, const std::vector<int>& axes, bool keep_dims) {
    auto param = std::make_shared<krni::ReduceLayerParam>();
    param->axes = axes;
    param->keep_dims = keep_dims ? 1 : 0;
    graph.AddLayer(krni::LAYER_REDUCE_MEAN, name, {input}, {output}, param, "ReduceMean");
}

void AddConstantOutput(TestGraphInterpreter& graph, const std::string& input, const std::string& output,
                       const krni::DimsVector& dims, const std::vector<float>& values) {
    // For an input of {2, 3, 4, 4} the mean is {2, 1, 1, 1}; multiplying by 0 clears it, and
    // adding constants of {1, 5, 1, 1} broadcasts to {2, 5, 1, 1}.
    AddReduceMean(graph, output + "_mean", input, output + "_m", {1, 2, 3}, true);
    AddBinaryWithConstant(graph, krni::LAYER_MUL, "Mul", output + "_zero", output + "_m", output + "_z", {1, 1, 1, 1},
                          {0.0f});
    AddBinaryWithConstant(graph, krni::LAYER_ADD, "Add", output + "_bias", output + "_z", output, dims, values);
    graph.AddOutput(output);
}

}  // namespace nimbo_test
