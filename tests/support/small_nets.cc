/*
 * Builds small networks by hand, as named layers beside a table of their weights, and runs them
 * through the engine's packed format. Builders join layers by blob name and file a weight record
 * under its layer's name, so the names must agree. The random values come from fixed seeds, which
 * makes repeated builds equal. A run packs the graph, loads it, creates an instance and forwards
 * it, and the first failure travels back in a status. The comparison does this twice, once on the
 * naive device, and sets the two results against each other.
 */
#include "small_nets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "blob_factory.h"
#include "krn/core/krn.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "packed_net.h"
#include "test_values.h"
#include "tiny_network.h"

namespace nimbo_test {

namespace {

// "data" (in_c channels) -> 3x3 convolution "conv" (pads 1, bias) to out_c
// channels "c" -> per-channel PReLU "prelu" to "p". Weights in
// [-range, range), bias and slopes from the seeds after `seed`.
void AddConvPRelu(TestGraphInterpreter& g, int in_c, int out_c, float range, uint32_t seed) {
    auto conv = std::make_shared<krni::ConvLayerParam>();
    conv->input_channel = in_c;
    conv->output_channel = out_c;
    conv->kernels = {3, 3};
    conv->strides = {1, 1};
    conv->dilations = {1, 1};
    // One pixel of padding on each side lets the 3x3 window keep the plane's size: 6 + 2 - 3 + 1 =
    // 6. The inner product in ConvActivationsGraph counts its weights on that.
    conv->pads = {1, 1, 1, 1};
    conv->has_bias = 1;
    g.AddLayer(krni::LAYER_CONVOLUTION, "conv", {"data"}, {"c"}, conv, "Convolution");
    auto weights = std::make_shared<krni::ConvLayerResource>();
    // One 3x3 kernel for each pair of output and input channel: 5 channels in and 7 out take 7 * 5
    // * 9 = 315 values.
    weights->filter_handle = BlobFactory::Buffer(RandomFloats(out_c * in_c * 9, seed, -range, range));
    // Three seeds in a row are used up here, so a caller that wants distinct values goes on at
    // seed + 3: ConvActivationsGraph passes 61 and its inner product starts at 64.
    weights->bias_handle = BlobFactory::Buffer(RandomFloats(out_c, seed + 1));
    g.resource().layer_resources["conv"] = weights;
    g.AddLayer(krni::LAYER_PRELU, "prelu", {"c"}, {"p"}, std::make_shared<krni::PReluLayerParam>(), "PReLU");
    auto slopes = std::make_shared<krni::PReluLayerResource>();
    slopes->slope_handle = BlobFactory::Buffer(RandomFloats(out_c, seed + 2, 0.05f, 0.5f));
    g.resource().layer_resources["prelu"] = slopes;
}

// `input` times a k x n weight record (values from `seed`) into "out",
// through the matrix multiply layer `name`.
void AddMatMulByWeight(TestGraphInterpreter& g, const std::string& name, const std::string& input, int k, int n,
                       uint32_t seed) {
    auto matmul = std::make_shared<krni::MatMulLayerParam>();
    // Position 1 makes the record the right operand, so the one blob input is the left operand and
    // its last dim must equal k.
    matmul->weight_position = 1;
    g.AddLayer(krni::LAYER_MATMUL, name, {input}, {"out"}, matmul, "MatMul");
    auto weight = std::make_shared<krni::MatMulLayerResource>();
    weight->weight = BlobFactory::Buffer(RandomFloats(static_cast<size_t>(k) * n, seed));
    // The buffer is made from a flat vector of k * n values; the dims give it its rows and
    // columns.
    weight->weight.SetBufferDims({k, n});
    g.resource().layer_resources[name] = weight;
}

}  // namespace

TestGraphInterpreter ConvActivationsGraph() {
    TestGraphInterpreter g;
    g.AddInput("data", {1, 5, 6, 6});
    AddConvPRelu(g, 5, 7, 0.4f, 61);

    g.AddLayer(krni::LAYER_GELU, "gelu", {"p"}, {"g"}, nullptr, "GELU");

    auto ip = std::make_shared<krni::InnerProductLayerParam>();
    ip->num_output = 10;
    ip->has_bias = 1;
    ip->axis = 1;
    g.AddLayer(krni::LAYER_INNER_PRODUCT, "fc", {"g"}, {"out"}, ip, "InnerProduct");
    auto ip_res = std::make_shared<krni::InnerProductLayerResource>();
    // From axis 1 on, 7 channels of 6x6 flatten into 252 features, and 10 outputs need 2520
    // weights. The narrow range limits how far a sum of 252 terms can grow.
    ip_res->weight_handle = BlobFactory::Buffer(RandomFloats(10 * 7 * 36, 64, -0.1f, 0.1f));
    ip_res->bias_handle = BlobFactory::Buffer(RandomFloats(10, 65));
    g.resource().layer_resources["fc"] = ip_res;
    g.AddOutput("out");
    return g;
}

TestGraphInterpreter HeadGraph() {
    TestGraphInterpreter g;
    g.AddInput("image", {1, 3, 8, 8});
    g.AddInput("coarse", {1, 5, 2, 2});
    auto max_pool = std::make_shared<krni::PoolingLayerParam>();
    max_pool->pool_type = 0;
    // A 2x2 window at stride 2 without pads halves 8x8 to 4x4. The upsampling doubles 2x2 to the
    // same 4x4, as the concat needs equal planes.
    max_pool->kernels = max_pool->kernels_declared = {2, 2};
    max_pool->strides = {2, 2};
    max_pool->pads = {0, 0, 0, 0};
    max_pool->kernel_dim_indices = {-1, -1};
    g.AddLayer(krni::LAYER_POOLING, "pool", {"image"}, {"pooled"}, max_pool, "Pooling");
    auto up = std::make_shared<krni::UpsampleLayerParam>();
    up->mode = 2;
    up->scales = {2.0f, 2.0f};
    g.AddLayer(krni::LAYER_UPSAMPLE, "up", {"coarse"}, {"upsampled"}, up, "Upsample");
    auto concat = std::make_shared<krni::ConcatLayerParam>();
    concat->axis = 1;
    g.AddLayer(krni::LAYER_CONCAT, "concat", {"pooled", "upsampled"}, {"joined"}, concat, "Concat");
    g.AddLayer(krni::LAYER_BATCH_NORM, "bn", {"joined"}, {"normed"}, nullptr, "BatchNormCxx");
    auto bn = std::make_shared<krni::BatchNormLayerResource>();
    // The concat joins 3 and 5 channels, so the batch norm takes 8 scales and 8 biases. Changing
    // the channels of either input means changing both counts.
    bn->scale_handle = BlobFactory::Buffer(RandomFloats(8, 41, 0.5f, 2.0f));
    bn->bias_handle = BlobFactory::Buffer(RandomFloats(8, 43));
    g.resource().layer_resources["bn"] = bn;
    // This copies the object, not the pointer: sharing it would turn the first pooling into an
    // average as well. The new 3x3 window with pads of 1 keeps the plane at 4x4.
    auto avg_pool = std::make_shared<krni::PoolingLayerParam>(*max_pool);
    avg_pool->pool_type = 1;
    avg_pool->kernels = avg_pool->kernels_declared = {3, 3};
    avg_pool->strides = {1, 1};
    avg_pool->pads = {1, 1, 1, 1};
    g.AddLayer(krni::LAYER_POOLING, "smooth", {"normed"}, {"smoothed"}, avg_pool, "Pooling");
    auto softmax = std::make_shared<krni::SoftmaxLayerParam>();
    softmax->axis = 1;
    g.AddLayer(krni::LAYER_SOFTMAX, "softmax", {"smoothed"}, {"scores"}, softmax, "Softmax");
    g.AddOutput("scores");
    return g;
}

TestGraphInterpreter ElementwiseGlueGraph(const krni::DimsVector& dims) {
    TestGraphInterpreter g;
    g.AddInput("in", dims);
    // dims must have at least two entries, as the second gives the channel count. Five channels
    // get the biases -0.5, -0.25, 0, 0.25 and 0.5.
    std::vector<float> bias(dims[1]);
    for (size_t c = 0; c < bias.size(); ++c) {
        bias[c] = 0.25f * static_cast<float>(c) - 0.5f;
    }
    AddBinaryWithConstant(g, krni::LAYER_ADD, "Add", "bias", "in", "a", {1, dims[1], 1, 1}, bias);
    const auto binary = [&](krni::LayerType type, const std::string& name, const std::vector<std::string>& inputs,
                            const std::string& output) {
        // One string serves as both the layer's name and its kind, so the closing addition goes by
        // "Sum" while its type is LAYER_ADD.
        g.AddLayer(type, name, inputs, {output}, std::make_shared<krni::MultidirBroadcastLayerParam>(), name);
    };
    binary(krni::LAYER_MUL, "Mul", {"a", "in"}, "b");
    g.AddLayer(krni::LAYER_SIGMOID, "sigmoid", {"in"}, {"s"}, nullptr, "Sigmoid");
    // The divisor is a sigmoid, which stays above zero for inputs of moderate size, so the
    // quotient stays finite. At in = 0 it is 0.5 and the division doubles b.
    binary(krni::LAYER_DIV, "Div", {"b", "s"}, "c");
    binary(krni::LAYER_MAXIMUM, "Max", {"c", "in"}, "d");
    g.AddLayer(krni::LAYER_RELU6, "relu6", {"d"}, {"e"}, nullptr, "ReLU6");
    auto clip = std::make_shared<krni::ClipLayerParam>();
    // A sigmoid lies between 0 and 1, so the lower bound leaves it alone and the upper one cuts it
    // for inputs above about 1.1, where it passes 0.75.
    clip->min = -1.0f;
    clip->max = 0.75f;
    g.AddLayer(krni::LAYER_CLIP, "clip", {"s"}, {"f"}, clip, "Clip");
    // Traced for in = 2 on channel 0, whose bias is -0.5: a = 1.5, b = 3, s is about 0.88, c, d
    // and e are about 3.41, f = 0.75, and out is about 4.16.
    binary(krni::LAYER_ADD, "Sum", {"e", "f"}, "out");
    g.AddOutput("out");
    return g;
}

TestGraphInterpreter NormMatMulGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {2, 3, 8});
    auto reshape = std::make_shared<krni::ReshapeLayerParam>();
    reshape->num_axes = 3;
    // The reshape must keep the element count: 2 * 3 * 8 = 48 = 2 * 4 * 6. The new last dim of 6
    // also sets the length of gamma and beta and the row count of the weight.
    reshape->shape = {2, 4, 6};
    g.AddLayer(krni::LAYER_RESHAPE, "reshape", {"x"}, {"r"}, reshape, "Reshape");
    g.AddConstant("gamma", {6}, RandomFloats(6, 71, 0.5f, 1.5f));
    g.AddConstant("beta", {6}, RandomFloats(6, 72));
    auto norm = std::make_shared<krni::LayerNormLayerParam>();
    norm->reduce_dims_size = 1;
    g.AddLayer(krni::LAYER_LAYER_NORM, "norm", {"r", "gamma", "beta"}, {"n"}, norm, "LayerNorm");
    AddMatMulByWeight(g, "matmul", "n", 6, 5, 73);
    g.AddOutput("out");
    return g;
}

TestGraphInterpreter LstmGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {4, 2, 6});
    // Sizes follow the ONNX layout: 2 directions, 4 gates of 5 units (20 rows) and 6 input
    // features give 2 * 20 * 6 = 240 values. R has the 5 units in place of the features, hence
    // 200. B holds a bias for W and one for R, 2 * 40 = 80.
    g.AddConstant("W", {2, 20, 6}, RandomFloats(240, 81, -0.5f, 0.5f));
    g.AddConstant("R", {2, 20, 5}, RandomFloats(200, 82, -0.5f, 0.5f));
    g.AddConstant("B", {2, 40}, RandomFloats(80, 83, -0.2f, 0.2f));
    auto lstm = std::make_shared<krni::LSTMONNXLayerParam>();
    lstm->hidden_size = 5;
    // Direction 2 runs the sequence both ways, which is why the leading dim of W, R and B is 2.
    lstm->direction = 2;
    g.AddLayer(krni::LAYER_LSTMONNX, "lstm", {"x", "W", "R", "B"}, {"y", "y_h", "y_c"}, lstm, "LSTMONNX");
    // y carries the 5 units of both directions side by side in its last dim, so the weight needs
    // 10 rows.
    AddMatMulByWeight(g, "proj", "y", 10, 3, 84);
    for (const char* name : {"out", "y_h", "y_c"}) g.AddOutput(name);
    return g;
}

TestGraphInterpreter ConstantMatMulGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {2, 3, 4});
    g.AddConstant("b", {4, 5}, RandomFloats(20, 75, -2.0f, 2.0f));
    auto both = std::make_shared<krni::MatMulLayerParam>();
    // Position -1 means that neither operand is a weight record, so the layer takes two blobs. The
    // second product below reads its right operand from a record instead, so the graph goes
    // through both ways.
    both->weight_position = -1;
    g.AddLayer(krni::LAYER_MATMUL, "product", {"x", "b"}, {"y"}, both, "MatMul");
    AddMatMulByWeight(g, "proj", "y", 5, 3, 76);
    // y feeds the second product and is an output too, so the engine has to keep it for the caller
    // after its last use inside the network.
    g.AddOutput("y");
    g.AddOutput("out");
    return g;
}

TestGraphInterpreter ReorgShuffleNormGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {1, 8, 4, 6});
    auto reorg = std::make_shared<krni::ReorgLayerParam>();
    reorg->stride = 2;
    // With forward false the layer moves space into channels: [1,8,4,6] becomes [1,32,2,3]. The
    // stride must divide both height and width.
    reorg->forward = false;
    reorg->mode = 1;
    g.AddLayer(krni::LAYER_REORG, "reorg", {"x"}, {"deep"}, reorg, "Reorg");
    auto shuffle = std::make_shared<krni::PixelShuffleLayerParam>();
    shuffle->upscale_factor = 2;
    g.AddLayer(krni::LAYER_PIXEL_SHUFFLE, "shuffle", {"deep"}, {"shallow"}, shuffle, "PixelShuffle");
    auto norm = std::make_shared<krni::InstanceNormLayerParam>();
    // The shuffle divides the channels by the factor squared, 32 / (2 * 2) = 8, and the scale and
    // bias records need that many values.
    norm->channels = 8;
    g.AddLayer(krni::LAYER_INST_BATCH_NORM, "norm", {"shallow"}, {"out"}, norm, "InstanceNorm");
    auto weights = std::make_shared<krni::InstanceNormLayerResource>();
    weights->scale_handle = BlobFactory::Buffer(RandomFloats(8, 91, 0.5f, 1.5f));
    weights->bias_handle = BlobFactory::Buffer(RandomFloats(8, 92));
    g.resource().layer_resources["norm"] = weights;
    g.AddOutput("out");
    return g;
}

TestGraphInterpreter ConvToArgMaxGraph() {
    TestGraphInterpreter g;
    g.AddInput("data", {1, 3, 6, 7});
    AddConvPRelu(g, 3, 8, 0.5f, 101);
    g.AddLayer(krni::LAYER_ADD, "add", {"p"}, {"a"}, std::make_shared<krni::MultidirBroadcastLayerParam>(), "Add");
    // The addition names a single input blob; its other operand is this record. The dims [1,8,1,1]
    // spread one value per channel over the whole 6x7 plane.
    auto constant = std::make_shared<krni::EltwiseLayerResource>();
    constant->constant = BlobFactory::Buffer(RandomFloats(8, 104, -1.0f, 1.0f));
    constant->constant.SetBufferDims({1, 8, 1, 1});
    g.resource().layer_resources["add"] = constant;
    auto mean = std::make_shared<krni::ReduceLayerParam>();
    mean->axes = {1};
    // Keeping the reduced dim gives [1,1,6,7], so axis 3 is still the width for the softmax and
    // the arg max. Without it there would be three dims and no axis 3.
    mean->keep_dims = 1;
    g.AddLayer(krni::LAYER_REDUCE_MEAN, "mean", {"a"}, {"m"}, mean, "ReduceMean");
    auto softmax = std::make_shared<krni::SoftmaxLayerParam>();
    softmax->axis = 3;
    g.AddLayer(krni::LAYER_SOFTMAX, "softmax", {"m"}, {"prob"}, softmax, "Softmax");
    auto arg = std::make_shared<krni::ArgMaxOrMinLayerParam>();
    // The layer type covers both searches, and mode 1 picks the maximum.
    arg->mode = 1;
    arg->axis = 3;
    arg->keep_dims = 1;
    g.AddLayer(krni::LAYER_ARG_MAX_OR_MIN, "arg", {"prob"}, {"index"}, arg, "ArgMax");
    g.AddOutput("prob");
    g.AddOutput("index");
    return g;
}

namespace {

// A gather of rows of a constant [3,4] holding 1..12 along axis 0 by `indices`.
void AddRowGather(TestGraphInterpreter& g, const std::string& indices, const std::string& output) {
    auto param = std::make_shared<krni::GatherLayerParam>();
    param->axis = 0;
    // The two flags tell the layer where its operands are: the data in the record below, the
    // indices in the one input blob.
    param->data_in_resource = true;
    param->indices_in_resource = false;
    g.AddLayer(krni::LAYER_GATHER, "gather", {indices}, {output}, param, "Gather");
    auto rows = std::make_shared<krni::GatherLayerResource>();
    std::vector<float> values(12);
    for (size_t i = 0; i < values.size(); ++i) {
        // Row r holds 4r + 1 to 4r + 4, so each value tells which row and column it came from:
        // index 2 gathers 9, 10, 11, 12.
        values[i] = static_cast<float>(i + 1);
    }
    rows->data = BlobFactory::Buffer(values);
    rows->data.SetBufferDims({3, 4});
    g.resource().layer_resources["gather"] = rows;
}

}  // namespace

TestGraphInterpreter ArgMaxGatherGraph() {
    TestGraphInterpreter g;
    g.AddInput("x", {1, 8, 1, 2});
    auto arg = std::make_shared<krni::ArgMaxOrMinLayerParam>();
    arg->mode = 1;
    arg->axis = 1;
    arg->keep_dims = 1;
    g.AddLayer(krni::LAYER_ARG_MAX_OR_MIN, "arg", {"x"}, {"index"}, arg, "ArgMax");
    // The input's values choose the rows: a column that peaks at channel 1 gathers 5, 6, 7, 8.
    AddRowGather(g, "index", "out");
    g.AddOutput("out");
    return g;
}

TestGraphInterpreter GatherByInputGraph() {
    TestGraphInterpreter g;
    g.AddInput("idx", {1, 2});
    AddRowGather(g, "idx", "out");
    g.AddOutput("out");
    return g;
}

const std::vector<SmallNet>& SmallNets() {
    // The table is built once, on the first call, and shared by reference afterwards. Its rows
    // hold functions rather than graphs, so each use builds a graph of its own that can be moved
    // from.
    static const std::vector<SmallNet> nets = [] {
        // The 30 values fill the dims [1,5,3,2] given to the glue graph below, and the two must
        // change together. The sine keeps them between -3 and 3, with both signs present.
        std::vector<float> glue(30);
        for (size_t i = 0; i < glue.size(); ++i) {
            glue[i] = 3.0f * std::sin(0.9f * static_cast<float>(i));
        }
        return std::vector<SmallNet>{
            {"convolution, PReLU, GELU, inner product",
             ConvActivationsGraph,
             {{"data", RandomFloats(5 * 36, 90, -2.0f, 2.0f)}}},
            {"pooling, upsample, concat, batch norm, softmax",
             HeadGraph,
             {{"image", RandomFloats(3 * 64, 47, -2.0f, 2.0f)}, {"coarse", RandomFloats(5 * 4, 53, -2.0f, 2.0f)}}},
            {"element-wise glue",
             [] {
                 // A lambda without captures converts to the plain function pointer that SmallNet
                 // stores, which lets a builder with a parameter fit the table.
                 return ElementwiseGlueGraph({1, 5, 3, 2});
             },
             {{"in", glue}}},
            {"reshape, layer norm, matrix multiply", NormMatMulGraph, {{"x", RandomFloats(48, 90, -2.0f, 2.0f)}}},
            {"matrix multiply by a constant operand", ConstantMatMulGraph, {{"x", RandomFloats(24, 90, -2.0f, 2.0f)}}},
            {"bidirectional LSTM", LstmGraph, {{"x", RandomFloats(48, 90, -2.0f, 2.0f)}}},
            {"reorg, pixel shuffle, instance norm", ReorgShuffleNormGraph, {{"x", RandomFloats(192, 90, -2.0f, 2.0f)}}},
            {"convolution, PReLU, add, channel mean, softmax, arg max",
             ConvToArgMaxGraph,
             {{"data", RandomFloats(3 * 6 * 7, 90, -2.0f, 2.0f)}}},
        };
    }();
    return nets;
}

DeviceRun RunPackedGraph(TestGraphInterpreter graph, krni::DeviceType device, const std::vector<float>& input,
                         krni::Precision precision) {
    // The name is copied out before the graph is moved away in the next statement. The graph must
    // have at least one input.
    const std::string name = graph.structure().input_shapes.begin()->first;
    return RunPackedGraph(std::move(graph), device, NamedValues{{name, input}}, precision);
}

NcnnInstance CreatePackedInstance(TestGraphInterpreter graph, krni::DeviceType device, krni::Precision precision) {
    NcnnInstance made;
    const PackedNet packed = PackOwnFormat(graph.structure(), graph.resource());
    // A refused packing shows as an empty proto. It becomes an error status here, before the
    // loader is given anything to read.
    if (packed.proto.empty()) {
        made.status = krni::Status(krni::KRNERR_MODEL_ERR, "PackOwnFormat refused the graph");
        return made;
    }
    krni::ModelConfig model;
    model.model_type = krni::MODEL_TYPE_KRN;
    // The two strings are told apart by position: proto first, then model.
    model.params = {packed.proto, packed.model};
    made.krn = std::make_shared<krni::KRN>();
    made.status = made.krn->Init(model);
    if (made.status != krni::KRN_OK) {
        return made;
    }
    krni::NetworkConfig config;
    config.device_type = device;
    config.precision = precision;
    if (device == krni::DEVICE_METAL) {
        config.library_path = {NIMBO_METAL_LIBRARY};
    }
    made.instance = made.krn->CreateInst(config, made.status);
    // These two checks bring pointer and status into line: a null instance under an OK status gets
    // an error, and an instance under a failed status is dropped. With the early returns above,
    // the instance is non-null exactly when the status is OK.
    if (!made.instance && made.status == krni::KRN_OK) {
        made.status = krni::Status(krni::KRNERR_INST_ERR, "no instance");
    }
    if (made.status != krni::KRN_OK) {
        made.instance.reset();
    }
    return made;
}

DeviceRun RunPackedGraph(TestGraphInterpreter graph, krni::DeviceType device, const NamedValues& inputs,
                         krni::Precision precision) {
    NcnnInstance made = CreatePackedInstance(std::move(graph), device, precision);
    // Testing the instance is enough, because CreatePackedInstance leaves it null on failure. The
    // status is passed on with no outputs.
    if (!made.instance) {
        DeviceRun run;
        run.status = made.status;
        return run;
    }
    return ForwardEveryOutput(*made.instance, inputs);
}

void ExpectNetworkMatchesNaive(const TestGraphInterpreter& graph, krni::DeviceType device, const NamedValues& inputs,
                               krni::Precision precision) {
    // Both calls copy the graph into their by-value parameter, so the moves further down do not
    // empty the caller's. The reference runs at the same precision as the device.
    const DeviceRun expected = RunPackedGraph(graph, krni::DEVICE_NAIVE, inputs, precision);
    const DeviceRun actual = RunPackedGraph(graph, device, inputs, precision);
    // A failed or empty reference leaves nothing to compare with, so these two end the function;
    // ASSERT returns from here but not from the calling test. A failed device run is only
    // recorded, and the comparison still follows.
    ASSERT_EQ(expected.status, krni::KRN_OK) << expected.status.message();
    ASSERT_FALSE(expected.outputs.empty());
    EXPECT_EQ(actual.status, krni::KRN_OK) << actual.status.message();
    // The disagreement comes back as text, empty when the runs agree, so a failure prints what
    // differs.
    EXPECT_EQ(DescribeDisagreement(expected, actual, device, precision), "");
}

}  // namespace nimbo_test
