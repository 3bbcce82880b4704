/*
 * Builds a small int8 network in memory, packs it into a proto and model pair and checks that the
 * CPU and ARM devices agree to within the quantisation step. QuantNetConv and QuantNetBlobScale
 * fill the structure and resource maps of a graph interpreter, QuantNetPacked packs the result,
 * and QuantNetRun loads the pair and runs it on one device. The concat test builds a shorter graph
 * instead and hands it to the test kit's runner. Weights and scales are tied to their layers and
 * blobs by string keys alone, so names must match between the two maps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/mat.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "support/packed_net.h"
#include "support/small_nets.h"
#include "support/test_graph.h"
#include "support/test_values.h"

namespace krni {
namespace {

// Every int8 blob of the quantised model: its scale.
constexpr float kQuantNetDataScale = 0.02f, kQuantNetC1Scale = 0.03f, kQuantNetC2Scale = 0.05f,
                kQuantNetOutScale = 0.04f;

// The size counts bytes, not elements, and must agree with the type and dims: ten int32 values are
// 40 bytes with dims {10}. The type is set in a second step because the constructor call carries
// just size, data and dims.
RawBuffer QuantNetBuffer(DataType type, const void* data, int bytes, const DimsVector& dims) {
    RawBuffer buffer(bytes, static_cast<char*>(const_cast<void*>(data)), dims);
    buffer.SetDataType(type);
    return buffer;
}

// Scales are filed in the same map as the layer resources, under the blob's name plus a suffix, so
// blob c1 is found as "c1_scale_data_". Dims {1} make this one scale for the whole blob; the
// concat test has its own helper for a scale per channel.
void QuantNetBlobScale(nimbo_test::TestGraphInterpreter& g, const std::string& blob, float scale) {
    auto record = std::make_shared<IntScaleResource>();
    record->scale_handle = QuantNetBuffer(DATA_TYPE_FLOAT, &scale, 4, {1});
    g.resource().layer_resources[blob + "_scale_data_"] = record;
}

// The cast reinterprets a byte as signed, so 200 becomes -56 and the weights cover both signs.
std::vector<int8_t> QuantNetWeights(size_t n, unsigned seed) {
    std::vector<int8_t> w;
    for (uint8_t b : nimbo_test::RandomBytes(n, seed)) w.push_back(static_cast<int8_t>(b));
    return w;
}

// Adds a quantised convolution with its weights, bias and scales. The resource goes into the map
// under the layer's own name, which is what links it to the layer added just before.
void QuantNetConv(nimbo_test::TestGraphInterpreter& g, const std::string& name, const std::string& in,
                  const std::string& out, int ic, int oc, int k, int activation, float scale, unsigned seed) {
    auto p = std::make_shared<ConvLayerParam>();
    p->input_channel = ic;
    p->output_channel = oc;
    p->kernels = {k, k};
    p->strides = {1, 1};
    // Half the kernel on each side keeps the 8x8 size at stride 1 for an odd k: with k = 3, 8 + 2
    // - 3 + 1 = 8. The inner product's weight count depends on that size.
    p->pads = {k / 2, k / 2, k / 2, k / 2};
    p->dilations = {1, 1};
    p->group = 1;
    p->has_bias = 1;
    p->activation_type = activation;
    p->quantized = true;
    auto r = std::make_shared<ConvLayerResource>();
    const std::vector<int8_t> w = QuantNetWeights(size_t(oc) * ic * k * k, seed);
    r->filter_handle = QuantNetBuffer(DATA_TYPE_INT8, w.data(), int(w.size()), {oc, ic, k, k});
    std::vector<int32_t> bias(oc);
    std::vector<float> scales(oc);
    for (int o = 0; o < oc; ++o) {
        // Biases run through -80, -40, 0, 40, 80 and scales through 1, 1.25 and 1.5 times the
        // base, so neighbouring output channels differ and a kernel that mixes up channels or uses
        // one scale for all gives other values.
        bias[o] = 40 * (o % 5) - 80;
        scales[o] = scale * (1.0f + 0.25f * (o % 3));
    }
    r->bias_handle = QuantNetBuffer(DATA_TYPE_INT32, bias.data(), oc * 4, {oc});
    r->scale_handle = QuantNetBuffer(DATA_TYPE_FLOAT, scales.data(), oc * 4, {oc});
    g.AddLayer(LAYER_CONVOLUTION, name, {in}, {out}, p, "QuantizedConvolution");
    g.resource().layer_resources[name] = r;
}

// data (float) -> quantise -> 3x3 conv with ReLU -> 1x1 conv -> inner
// product -> dequantise for the float ReLU that ends the model.
nimbo_test::PackedNet QuantNetPacked() {
    nimbo_test::TestGraphInterpreter g;
    g.AddInput("data", {1, 3, 8, 8});
    // The input is declared float although its blob has an int8 scale record below; that pair is
    // what makes the model quantise its input first.
    g.structure().input_data_types["data"] = DATA_TYPE_FLOAT;
    QuantNetConv(g, "conv1", "data", "c1", 3, 8, 3, 1, 6e-5f, 11);
    QuantNetConv(g, "conv2", "c1", "c2", 8, 12, 1, 0, 2.5e-4f, 12);
    auto ip = std::make_shared<InnerProductLayerParam>();
    ip->num_output = 10;
    ip->has_bias = 1;
    ip->axis = 1;
    ip->quantized = true;
    auto ipr = std::make_shared<InnerProductLayerResource>();
    // With axis 1 the layer flattens the 12 channels of 8x8 in c2 to 768 inputs, so the weights
    // are 10 rows of 768. Changing conv2's channels or the input size means changing this too.
    const int k = 12 * 8 * 8;
    const std::vector<int8_t> w = QuantNetWeights(size_t(10) * k, 13);
    ipr->weight_handle = QuantNetBuffer(DATA_TYPE_INT8, w.data(), int(w.size()), {10, k});
    std::vector<int32_t> bias(10, 100);
    std::vector<float> scales(10, 2e-5f);
    ipr->bias_handle = QuantNetBuffer(DATA_TYPE_INT32, bias.data(), 40, {10});
    ipr->scale_handle = QuantNetBuffer(DATA_TYPE_FLOAT, scales.data(), 40, {10});
    g.AddLayer(LAYER_INNER_PRODUCT, "ip", {"c2"}, {"q"}, ip, "QuantizedInnerProduct");
    g.resource().layer_resources["ip"] = ipr;
    // The ReLU has no parameters, and its output gets no scale record below, unlike data, c1, c2
    // and q: those four are the int8 blobs, while out stays float.
    g.AddLayer(LAYER_RELU, "relu", {"q"}, {"out"}, nullptr, "ReLU");
    g.AddOutput("out");
    QuantNetBlobScale(g, "data", kQuantNetDataScale);
    QuantNetBlobScale(g, "c1", kQuantNetC1Scale);
    QuantNetBlobScale(g, "c2", kQuantNetC2Scale);
    QuantNetBlobScale(g, "q", kQuantNetOutScale);
    return nimbo_test::PackSecondFormat(g.structure(), g.resource());
}

// Runs the packed model once and returns its ten outputs, or an empty vector on failure, which
// callers detect by size. It uses EXPECT rather than ASSERT because gtest's ASSERT macros need a
// function that returns void.
std::vector<float> QuantNetRun(const nimbo_test::PackedNet& packed, DeviceType device, const std::vector<float>& x,
                               Precision precision = PRECISION_AUTO) {
    ModelConfig model;
    model.params = {packed.proto, packed.model};
    KRN krn;
    EXPECT_EQ(krn.Init(model), KRN_OK);
    NetworkConfig config;
    config.device_type = device;
    config.precision = precision;
    Status status;
    std::shared_ptr<Instance> instance = krn.CreateInst(config, status);
    EXPECT_EQ(status, KRN_OK) << status.message();
    if (!instance) return {};
    // The mat is given x's own storage, so x must hold 1 * 3 * 8 * 8 = 192 floats and outlive the
    // Forward call.
    auto input = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, DimsVector{1, 3, 8, 8}, const_cast<float*>(x.data()));
    EXPECT_EQ(instance->SetInputMat(input, MatConvertParam()), KRN_OK);
    status = instance->Forward();
    EXPECT_EQ(status, KRN_OK) << status.message();
    std::shared_ptr<Mat> output;
    EXPECT_EQ(instance->GetOutputMat(output), KRN_OK);
    // The shape is checked before the read below, which takes ten floats from the raw pointer
    // without any bound of its own.
    if (!output || output->GetDims() != DimsVector({1, 10})) {
        ADD_FAILURE() << "no 1x10 output" << (output ? output->GetDims().size() : 0);
        return {};
    }
    const float* data = static_cast<const float*>(output->GetData());
    return std::vector<float>(data, data + 10);
}

// One step of q is 0.04, so an int8 result that differs by one between the devices passes and one
// that differs by two fails. The ReLU behind it can shrink a difference but not widen it. The
// factor 1.001 leaves room for float rounding.
TEST(ArmQuantizedNetworkTest, PackedModelMatchesTheCpuDeviceWithinOneStep) {
    const nimbo_test::PackedNet packed = QuantNetPacked();
    ASSERT_FALSE(packed.proto.empty());
    const std::vector<float> x = nimbo_test::Wave(3 * 8 * 8, 2.0f);
    const std::vector<float> cpu = QuantNetRun(packed, DEVICE_NAIVE, x);
    const std::vector<float> arm = QuantNetRun(packed, DEVICE_ARM, x);
    // An empty result from a failed run stops the test here, before the loop indexes both vectors.
    ASSERT_EQ(cpu.size(), 10u);
    ASSERT_EQ(arm.size(), 10u);
    int nonzero = 0;
    for (size_t i = 0; i < cpu.size(); ++i) {
        EXPECT_LE(std::fabs(arm[i] - cpu[i]), kQuantNetOutScale * 1.001f) << i;
        nonzero += cpu[i] != 0.0f;
    }
    // The model must carry signal to the end for the comparison to mean anything.
    EXPECT_GE(nonzero, 3);
    // Low precision leaves a quantized network as it is: no bfloat16 meets int8.
    EXPECT_EQ(QuantNetRun(packed, DEVICE_ARM, x, PRECISION_LOW), arm);
}

// An int8 blob without its scales is refused when the instance is made,
// naming the layer that reads or writes it and the missing record.
TEST(ArmQuantizedNetworkTest, Int8BlobWithoutScalesIsRefusedNamingTheLayer) {
    // Both messages name conv1, which writes c1 and reads data. For c1 that means the writer is
    // reported, although conv2 reads the same blob.
    const struct {
        const char* blob;
        const char* message;
    } cases[] = {
        {"c1", "layer conv1 (QuantizedConvolution): blob c1 is int8, and the model holds no scales for it (a record "
               "c1_scale_data_)"},
        {"data", "layer conv1 (QuantizedConvolution): blob data is int8, and the model holds no scales for it (a "
                 "record data_scale_data_)"},
    };
    for (const auto& c : cases) {
        nimbo_test::PackedNet packed = QuantNetPacked();
        KRN read;
        ModelConfig model;
        model.params = {packed.proto, packed.model};
        ASSERT_EQ(read.Init(model), KRN_OK);
        // QuantNetPacked writes all the scales, so the packed model is loaded, one record is
        // dropped from its resource and the rest is packed again. Loading the reduced model still
        // succeeds below; the refusal comes from CreateInst.
        read.GetNetResource()->layer_resources.erase(std::string(c.blob) + "_scale_data_");
        packed = nimbo_test::PackSecondFormat(*read.GetNetStructure(), *read.GetNetResource());
        for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM}) {
            SCOPED_TRACE(testing::Message() << c.blob << " on device " << device);
            KRN krn;
            model.params = {packed.proto, packed.model};
            ASSERT_EQ(krn.Init(model), KRN_OK);
            NetworkConfig config;
            config.device_type = device;
            Status status;
            // The capture keeps expected error output out of the test log. Each capture must be
            // closed by GetCapturedStderr before the next pass of the loop, as gtest allows one
            // stderr capture at a time.
            testing::internal::CaptureStderr();
            EXPECT_EQ(krn.CreateInst(config, status), nullptr);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(status, KRNERR_NULL_PARAM);
            EXPECT_EQ(status.message(), c.message);
        }
    }
}

// A Concat of one int8 input into a network output, beside that input as an
// output too: the removal pass leaves a copy, which takes the values into
// the output's scales channel by channel, on every device alike.
TEST(ArmQuantizedNetworkTest, OneInputConcatCopyRequantisesPerChannel) {
    // A list of one scale covers the whole blob; a list of eight has one for each channel that
    // conv1 produces.
    struct Case {
        const char* what;
        std::vector<float> c1_scales;
        std::vector<float> out_scales;
    };
    // No output scale narrower than its input's: nothing saturates.
    const Case cases[] = {
        {"per-tensor into per-channel", {0.03f}, {0.03f, 0.06f, 0.045f, 0.09f, 0.03f, 0.045f, 0.04f, 0.12f}},
        {"per-channel into per-tensor", {0.03f, 0.06f, 0.015f, 0.09f, 0.03f, 0.045f, 0.02f, 0.12f}, {0.12f}},
        {"per-channel into other per-channel", {0.03f, 0.06f, 0.015f, 0.09f, 0.03f, 0.045f, 0.02f, 0.12f},
         {0.06f, 0.06f, 0.03f, 0.09f, 0.045f, 0.045f, 0.04f, 0.12f}},
    };
    // Files a scale list under the same key as QuantNetBlobScale, but with its length as the dims,
    // which tells one scale from eight. The values come in by copy because the buffer wants a
    // non-const pointer.
    const auto scales = [](nimbo_test::TestGraphInterpreter& g, const std::string& blob, std::vector<float> values) {
        auto record = std::make_shared<IntScaleResource>();
        record->scale_handle = RawBuffer(static_cast<int>(values.size() * 4), reinterpret_cast<char*>(values.data()),
                                         {static_cast<int>(values.size())});
        record->scale_handle.SetDataType(DATA_TYPE_FLOAT);
        g.resource().layer_resources[blob + "_scale_data_"] = record;
    };
    const std::vector<float> x = nimbo_test::Wave(3 * 8 * 8, 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nimbo_test::TestGraphInterpreter g;
        g.AddInput("data", {1, 3, 8, 8});
        g.structure().input_data_types["data"] = DATA_TYPE_FLOAT;
        // Activation 0 leaves out the ReLU that conv1 has in the packed network, so negative
        // values can reach the copy as well.
        QuantNetConv(g, "conv1", "data", "c1", 3, 8, 3, 0, 6e-5f, 11);
        auto concat = std::make_shared<ConcatLayerParam>();
        concat->axis = 1;
        concat->quantized = true;
        g.AddLayer(LAYER_CONCAT, "ct", {"c1"}, {"out"}, concat, "QuantizedConcat");
        g.AddOutput("c1");
        g.AddOutput("out");
        QuantNetBlobScale(g, "data", kQuantNetDataScale);
        scales(g, "c1", c.c1_scales);
        scales(g, "out", c.out_scales);
        std::map<DeviceType, nimbo_test::DeviceRun> runs;
        for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM}) {
            runs[device] = nimbo_test::RunPackedGraph(g, device, x);
            ASSERT_EQ(runs[device].status, KRN_OK) << device << " " << runs[device].status.description();
        }
        // On each device each value of out is that of c1 within half a step
        // of the output's scale (the requantisation's rounding), and the
        // devices agree within one step.
        for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM}) {
            SCOPED_TRACE(device);
            const std::vector<float>& c1 = runs[device].outputs.at("c1");
            const std::vector<float>& out = runs[device].outputs.at("out");
            const std::vector<float>& cpu = runs[DEVICE_NAIVE].outputs.at("out");
            ASSERT_EQ(out.size(), c1.size());
            int changed = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                // The output holds eight channels of 8 * 8 = 64 values in channel order, so i =
                // 130 belongs to channel 2. A single scale serves all channels.
                const float step = c.out_scales[c.out_scales.size() == 1 ? 0 : i / 64];
                // The worst case is a tie: a c1 value of 0.09 at output scale 0.06 is 1.5 steps,
                // and either neighbour, 0.06 or 0.12, is 0.03 away, exactly half a step.
                EXPECT_LE(std::fabs(out[i] - c1[i]), step * 0.501f) << i;
                // Even where c1 itself differs by one step between the devices, an output scale at
                // least as wide turns that into one output step at most.
                EXPECT_LE(std::fabs(out[i] - cpu[i]), step * 1.001f) << i;
                // Counts the nonzero values entering the copy, not those it alters. At least 100
                // of the 512 must carry signal, or zeros copied to zeros would pass.
                changed += c1[i] != 0.0f;
            }
            EXPECT_GE(changed, 100);
        }
    }
}

}  // namespace
}  // namespace krni
