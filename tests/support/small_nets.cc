#include "small_nets.h"

#include <memory>
#include <string>

#include "blob_factory.h"
#include "krn/core/krn.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "packed_net.h"
#include "test_values.h"

namespace nimbo_test {

TestGraphInterpreter NormMatMulGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {2, 3, 8});
    auto reshape = std::make_shared<krni::ReshapeLayerParam>();
    reshape->num_axes = 3;
    reshape->shape = {2, 4, 6};
    g.AddLayer(krni::LAYER_RESHAPE, "reshape", {"x"}, {"r"}, reshape, "Reshape");
    g.AddConstant("gamma", {6}, RandomFloats(6, 71, 0.5f, 1.5f));
    g.AddConstant("beta", {6}, RandomFloats(6, 72));
    auto norm = std::make_shared<krni::LayerNormLayerParam>();
    norm->reduce_dims_size = 1;
    g.AddLayer(krni::LAYER_LAYER_NORM, "norm", {"r", "gamma", "beta"}, {"n"}, norm, "LayerNorm");
    auto matmul = std::make_shared<krni::MatMulLayerParam>();
    matmul->weight_position = 1;
    g.AddLayer(krni::LAYER_MATMUL, "matmul", {"n"}, {"out"}, matmul, "MatMul");
    auto weight = std::make_shared<krni::MatMulLayerResource>();
    weight->weight = BlobFactory::Buffer(RandomFloats(30, 73));
    weight->weight.SetBufferDims({6, 5});
    g.resource().layer_resources["matmul"] = weight;
    g.AddOutput("out");
    return g;
}

TestGraphInterpreter LstmGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {4, 2, 6});
    g.AddConstant("W", {2, 20, 6}, RandomFloats(240, 81, -0.5f, 0.5f));
    g.AddConstant("R", {2, 20, 5}, RandomFloats(200, 82, -0.5f, 0.5f));
    g.AddConstant("B", {2, 40}, RandomFloats(80, 83, -0.2f, 0.2f));
    auto lstm = std::make_shared<krni::LSTMONNXLayerParam>();
    lstm->hidden_size = 5;
    lstm->direction = 2;
    g.AddLayer(krni::LAYER_LSTMONNX, "lstm", {"x", "W", "R", "B"}, {"y", "y_h", "y_c"}, lstm, "LSTMONNX");
    auto matmul = std::make_shared<krni::MatMulLayerParam>();
    matmul->weight_position = 1;
    g.AddLayer(krni::LAYER_MATMUL, "proj", {"y"}, {"out"}, matmul, "MatMul");
    auto weight = std::make_shared<krni::MatMulLayerResource>();
    weight->weight = BlobFactory::Buffer(RandomFloats(30, 84));
    weight->weight.SetBufferDims({10, 3});
    g.resource().layer_resources["proj"] = weight;
    for (const char* name : {"out", "y_h", "y_c"}) g.AddOutput(name);
    return g;
}

TestGraphInterpreter ReorgShuffleNormGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {1, 8, 4, 6});
    auto reorg = std::make_shared<krni::ReorgLayerParam>();
    reorg->stride = 2;
    reorg->forward = false;
    reorg->mode = 1;
    g.AddLayer(krni::LAYER_REORG, "reorg", {"x"}, {"deep"}, reorg, "Reorg");
    auto shuffle = std::make_shared<krni::PixelShuffleLayerParam>();
    shuffle->upscale_factor = 2;
    g.AddLayer(krni::LAYER_PIXEL_SHUFFLE, "shuffle", {"deep"}, {"shallow"}, shuffle, "PixelShuffle");
    auto norm = std::make_shared<krni::InstanceNormLayerParam>();
    norm->channels = 8;
    g.AddLayer(krni::LAYER_INST_BATCH_NORM, "norm", {"shallow"}, {"out"}, norm, "InstanceNorm");
    auto weights = std::make_shared<krni::InstanceNormLayerResource>();
    weights->scale_handle = BlobFactory::Buffer(RandomFloats(8, 91, 0.5f, 1.5f));
    weights->bias_handle = BlobFactory::Buffer(RandomFloats(8, 92));
    g.resource().layer_resources["norm"] = weights;
    g.AddOutput("out");
    return g;
}

DeviceRun RunPackedGraph(TestGraphInterpreter graph, krni::DeviceType device, const std::vector<float>& input,
                         krni::Precision precision) {
    DeviceRun run;
    const PackedNet packed = PackOwnFormat(graph.structure(), graph.resource());
    if (packed.proto.empty()) {
        run.status = krni::Status(krni::KRNERR_MODEL_ERR, "PackOwnFormat refused the graph");
        return run;
    }
    krni::ModelConfig model;
    model.model_type = krni::MODEL_TYPE_KRN;
    model.params = {packed.proto, packed.model};
    krni::KRN krn;
    run.status = krn.Init(model);
    if (run.status != krni::KRN_OK) {
        return run;
    }
    krni::NetworkConfig config;
    config.device_type = device;
    config.precision = precision;
    if (device == krni::DEVICE_METAL) {
        config.library_path = {NIMBO_METAL_LIBRARY};
    }
    std::shared_ptr<krni::Instance> instance = krn.CreateInst(config, run.status);
    if (!instance || run.status != krni::KRN_OK) {
        if (run.status == krni::KRN_OK) {
            run.status = krni::Status(krni::KRNERR_INST_ERR, "no instance");
        }
        return run;
    }
    // One input each.
    return ForwardEveryOutput(*instance, {{graph.structure().input_shapes.begin()->first, input}});
}

}  // namespace nimbo_test
