/*
 * Checks how layer weights are made up when only the params and input shapes are known, and how
 * half-precision weights are turned into float. Inputs builds the blobs and Generated runs the
 * generator on them and owns what comes out, so a test states a layer and its shapes and then
 * looks at buffer sizes, types and values. Most layers give a new resource through the output
 * pointer, but the LSTM layer fills the map of constants instead. The conversion tests build a
 * resource by hand and also check which buffers are shared with the source.
 */
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/utils/half.h"

namespace krni {
namespace {

// Blobs with the given dims (and data types, float by default).
class Inputs {
public:
    explicit Inputs(const std::vector<DimsVector>& dims, const std::vector<DataType>& types = {}) {
        for (size_t i = 0; i < dims.size(); ++i) {
            BlobDesc desc;
            desc.dims = dims[i];
            desc.data_type = i < types.size() ? types[i] : DATA_TYPE_FLOAT;
            // Names run "blob0", "blob1" and so on; the LSTM test uses them as keys into the
            // constants.
            desc.name = "blob" + std::to_string(i);
            blobs_.push_back(std::make_unique<Blob>(desc));
            pointers.push_back(blobs_.back().get());
        }
    }
    // Borrowed from blobs_, so valid only while this object lives. The blobs are held by
    // unique_ptr, which keeps their addresses fixed when the vector grows.
    std::vector<Blob*> pointers;

private:
    std::vector<std::unique_ptr<Blob>> blobs_;
};

// Does the whole call in its constructor and keeps the inputs, the constants and the result
// together. The result is freed with the object, so a pointer from As() on a temporary must be
// used within the same expression.
struct Generated {
    Generated(LayerType type, LayerParam* param, const std::vector<DimsVector>& dims) : inputs(dims) {
        // Starts as null, so a layer that creates no resource leaves the resource member null.
        LayerResource* raw = nullptr;
        status = GenerateRandomResource(type, param, &raw, inputs.pointers, &constants);
        resource.reset(raw);
    }
    // Null when there is no resource or when it is of another class, so one check covers both.
    template <typename T>
    T* As() {
        return dynamic_cast<T*>(resource.get());
    }
    Inputs inputs;
    ConstantResource constants;
    Status status;
    std::unique_ptr<LayerResource> resource;
};

// Sets only the fields these tests vary; the rest of the param keeps its defaults.
ConvLayerParam Conv(int oc, int group, DimsVector kernels, bool quantized = false, int has_bias = 0) {
    ConvLayerParam p;
    p.output_channel = oc;
    p.group = group;
    p.kernels = kernels;
    p.quantized = quantized;
    p.has_bias = has_bias;
    return p;
}

TEST(LayerResourceGeneratorTest, ConvolutionSizes) {
    ConvLayerParam p = Conv(8, 2, {3, 3});
    Generated plain(LAYER_CONVOLUTION, &p, {{1, 4, 16, 16}});
    ASSERT_EQ(plain.status, KRN_OK);
    auto* r = plain.As<ConvLayerResource>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->filter_handle.GetDataType(), DATA_TYPE_FLOAT);
    // Outputs times inputs per group times kernel area: 8 * (4 / 2) * 3 * 3 = 144.
    EXPECT_EQ(r->filter_handle.GetDataCount(), 144);
    EXPECT_EQ(r->bias_handle.GetBytesSize(), 0);
    EXPECT_TRUE(r->filter_handle.GetBufferDims().empty());
    for (int i = 0; i < 144; ++i) {
        const float v = r->filter_handle.data<float>()[i];
        // The values are multiples of 1/8 from -1 up to 0.875; v * 8 is a whole number exactly
        // then.
        EXPECT_TRUE(v >= -1.0f && v < 1.0f && v * 8 == static_cast<int>(v * 8)) << v;
    }

    // The third kernel size counts in 3D: 8 * 2 * 27 = 432. The same param given to the 2D
    // deconvolution below uses only two of the sizes and gives 144 again.
    ConvLayerParam three = Conv(8, 2, {3, 3, 3});
    EXPECT_EQ(Generated(LAYER_CONVOLUTION_3D, &three, {{1, 4, 8, 8, 8}})
                  .As<ConvLayerResource>()
                  ->filter_handle.GetDataCount(),
              432);
    EXPECT_EQ(
        Generated(LAYER_DECONVOLUTION, &three, {{1, 4, 8, 8}}).As<ConvLayerResource>()->filter_handle.GetDataCount(),
        144);

    ConvLayerParam q = Conv(8, 1, {3, 3}, true);
    Generated quantized(LAYER_CONVOLUTION, &q, {{1, 4, 8, 8}});
    r = quantized.As<ConvLayerResource>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->filter_handle.GetDataType(), DATA_TYPE_INT8);
    EXPECT_EQ(r->filter_handle.GetBytesSize(), 288);
    // Although has_bias is 0, a quantized layer gets biases: 8 outputs of 4 bytes make 32. The
    // float layer above got none. Its int8 filter takes one byte per weight, 8 * 4 * 9 = 288.
    EXPECT_EQ(r->bias_handle.GetDataType(), DATA_TYPE_INT32);
    EXPECT_EQ(r->bias_handle.GetBytesSize(), 32);
    ASSERT_EQ(r->scale_handle.GetDataCount(), 8);
    ASSERT_EQ(r->zero_point_handle.GetBytesSize(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(r->scale_handle.data<float>()[i] >= 0.0f && r->scale_handle.data<float>()[i] < 1.0f);
        EXPECT_EQ(r->zero_point_handle.data<int8_t>()[i], 0);
    }

    ConvLayerParam one = Conv(4, 1, {5}, true);
    Generated one_d(LAYER_CONVOLUTION_1D, &one, {{1, 2, 10}});
    r = one_d.As<ConvLayerResource>();
    // One kernel size: 4 * 2 * 5 = 40 bytes. The 1D layer gets no zero points even when quantized,
    // unlike the 2D one.
    EXPECT_EQ(r->filter_handle.GetBytesSize(), 40);
    EXPECT_EQ(r->zero_point_handle.GetBytesSize(), 0);
}

TEST(LayerResourceGeneratorTest, RefusalsCreateNothing) {
    ConvLayerParam p = Conv(8, 1, {3, 3});
    ConvLayerParam group0 = Conv(8, 0, {3, 3});
    // 2^20 outputs, 4 inputs and a 2^20 kernel area make 2^42 weights, so the size has to be
    // worked out in something wider than int before it can be refused.
    ConvLayerParam huge = Conv(1 << 20, 1, {1 << 10, 1 << 10});
    InnerProductLayerParam fc;
    const struct {
        const char* what;
        LayerType type;
        LayerParam* param;
        std::vector<DimsVector> dims;
    } cases[] = {
        {"no input", LAYER_CONVOLUTION, &p, {}},
        {"one dim", LAYER_BATCH_NORM, &p, {{4}}},
        {"group 0", LAYER_CONVOLUTION, &group0, {{1, 4, 8, 8}}},
        {"above INT_MAX", LAYER_CONVOLUTION, &huge, {{1, 4, 8, 8}}},
        {"wrong record", LAYER_CONVOLUTION, &fc, {{1, 4, 8, 8}}},
        {"no record", LAYER_INNER_PRODUCT, nullptr, {{1, 4, 8, 8}}},
    };
    for (const auto& c : cases) {
        Inputs inputs(c.dims);
        // A marker that is compared but not dereferenced. Starting from null would not tell a
        // pointer left alone from one that was set to null.
        LayerResource* untouched = reinterpret_cast<LayerResource*>(0x1);
        LayerResource* raw = untouched;
        EXPECT_EQ(GenerateRandomResource(c.type, c.param, &raw, inputs.pointers, nullptr), KRNERR_PARAM_ERR) << c.what;
        EXPECT_EQ(raw, untouched) << c.what;
    }
    // A type in neither registry succeeds and does nothing.
    Inputs inputs({{1, 4}});
    LayerResource* raw = nullptr;
    EXPECT_EQ(GenerateRandomResource(LAYER_SOFTMAX, nullptr, &raw, inputs.pointers, nullptr), KRN_OK);
    EXPECT_EQ(raw, nullptr);
}

TEST(LayerResourceGeneratorTest, OtherLayerTypes) {
    InnerProductLayerParam fc;
    fc.num_output = 10;
    fc.has_bias = 1;
    Generated inner_product(LAYER_INNER_PRODUCT, &fc, {{2, 3, 4, 5}});
    auto* ip = inner_product.As<InnerProductLayerResource>();
    ASSERT_NE(ip, nullptr);
    // Each of the 10 outputs has a weight for each of the 3 * 4 * 5 = 60 input values; the batch
    // of 2 does not count.
    EXPECT_EQ(ip->weight_handle.GetDataCount(), 600);
    EXPECT_EQ(ip->bias_handle.GetDataCount(), 10);

    // A bare LayerParam is enough for the layers below, whose sizes come from the second input dim
    // or are fixed.
    LayerParam plain;
    // Both types share one resource class, and the instance-norm class must not match it;
    // LAYER_INST_BATCH_NORM gives that other class.
    for (LayerType type : {LAYER_BATCH_NORM, LAYER_SCALE}) {
        Generated bn(type, &plain, {{1, 6, 2, 2}});
        ASSERT_NE(bn.As<BatchNormLayerResource>(), nullptr);
        EXPECT_EQ(bn.As<InstanceNormLayerResource>(), nullptr);
        EXPECT_EQ(bn.As<BatchNormLayerResource>()->bias_handle.GetDataCount(), 6);
    }
    EXPECT_NE(Generated(LAYER_INST_BATCH_NORM, &plain, {{1, 6}}).As<InstanceNormLayerResource>(), nullptr);
    EXPECT_EQ(Generated(LAYER_PRELU, &plain, {{1, 6}}).As<PReluLayerResource>()->slope_handle.GetDataCount(), 6);

    Generated blob_scale(LAYER_BLOB_SCALE, &plain, {{1, 16}});
    auto* scale = blob_scale.As<IntScaleResource>();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->zero_point_handle.GetDataType(), DATA_TYPE_INT8);
    ASSERT_EQ(scale->bias_handle.GetDataType(), DATA_TYPE_INT32);
    for (int i = 0; i < 16; ++i) {
        // One scale and one bias per channel, 16 here. Scales must not be zero, and biases are
        // multiples of 4; the remainder is 0 for negative ones too.
        EXPECT_NE(scale->scale_handle.data<float>()[i], 0.0f);
        EXPECT_EQ(scale->bias_handle.data<int>()[i] % 4, 0);
    }

    // Runs without inputs, as these sizes are fixed. Comparing all six as one vector shows each of
    // them when a single one is off.
    Generated hdr_guide(LAYER_HDRGUIDE, &plain, {});
    auto* hdr = hdr_guide.As<HdrGuideLayerResource>();
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(std::vector<int>({hdr->ccm_weight.GetDataCount(), hdr->ccm_bias.GetDataCount(),
                                hdr->shifts.GetDataCount(), hdr->slopes.GetDataCount(),
                                hdr->projection_weight.GetDataCount(), hdr->projection_bias.GetDataCount()}),
              std::vector<int>({9, 3, 12, 12, 3, 1}));
}

TEST(LayerResourceGeneratorTest, BinaryLayersGuessOnlyForOneInput) {
    MultidirBroadcastLayerParam p;
    ::testing::internal::CaptureStderr();
    Generated two(LAYER_ADD, &p, {{1, 16, 8, 8}, {1, 16, 8, 8}});
    // This call also ends the capture. gtest allows one stderr capture at a time, so it has to
    // come before the next CaptureStderr.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(two.status, KRN_OK);
    EXPECT_EQ(two.resource, nullptr);

    ::testing::internal::CaptureStderr();
    Generated one(LAYER_SQUARED_DIFFERENCE, &p, {{1, 16, 8, 8}});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WARNNING] can't infer resource shape from binary param in benchmark mode"), std::string::npos);
    auto* r = one.As<EltwiseLayerResource>();
    ASSERT_NE(r, nullptr);
    // With one input the other operand is guessed as one value per channel: {1, 16, 8, 8} gives
    // {1, 16, 1, 1}, hence 16 values.
    EXPECT_EQ(r->constant_shape, DimsVector({1, 16, 1, 1}));
    EXPECT_EQ(r->constant.GetDataCount(), 16);
}

TEST(LayerResourceGeneratorTest, LstmConstants) {
    LSTMONNXLayerParam p;
    Inputs inputs({{1, 2, 3}, {1, 8, 3}, {1, 8, 2}, {1, 16}},
                  {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_FLOAT, DATA_TYPE_INT32});
    ConstantResource constants;
    auto present = std::make_shared<RawBuffer>(4);
    // An entry that exists beforehand must survive; the check below compares the shared pointers,
    // so even an equal replacement would fail.
    constants["blob2"] = present;
    LayerResource* raw = nullptr;
    ASSERT_EQ(GenerateRandomResource(LAYER_LSTMONNX, &p, &raw, inputs.pointers, &constants), KRN_OK);
    EXPECT_EQ(raw, nullptr);
    // Only blob1 was added next to the existing blob2; blob0 and blob3 get no entry. blob1 takes
    // its type and dims from the blob: 8 * 3 halves of 2 bytes are 48 bytes.
    ASSERT_EQ(constants.size(), 2u);
    EXPECT_EQ(constants["blob1"]->GetDataType(), DATA_TYPE_HALF);
    EXPECT_EQ(constants["blob1"]->GetBytesSize(), 48);
    EXPECT_EQ(constants["blob1"]->GetBufferDims(), DimsVector({1, 8, 3}));
    EXPECT_EQ(constants["blob2"], present);

    // The same layer with its fourth input left out is refused, as is a param of another class.
    Inputs three({{1, 2, 3}, {1, 8, 3}, {1, 8, 2}});
    EXPECT_EQ(GenerateRandomResource(LAYER_LSTMONNX, &p, &raw, three.pointers, &constants), KRNERR_PARAM_ERR);
    LayerParam other;
    EXPECT_EQ(GenerateRandomResource(LAYER_LSTMONNX, &other, &raw, inputs.pointers, &constants), KRNERR_PARAM_ERR);
}

TEST(LayerResourceGeneratorTest, ConvertHalfResource) {
    ConvLayerResource conv;
    conv.filter_format = 2;
    // 8 bytes are 4 halves, which become 16 bytes of float. The dims {2, 2} are there to show that
    // the converted filter does not carry them.
    conv.filter_handle = RawBuffer(8, DimsVector{2, 2});
    conv.filter_handle.SetDataType(DATA_TYPE_HALF);
    // 1.5 is exact in half and in float, so the result can be compared without a tolerance.
    conv.filter_handle.data<half_float::half>()[3] = half_float::half(1.5f);
    conv.bias_handle = RawBuffer(8);
    conv.zero_point_handle = RawBuffer(2);
    conv.zero_point_handle.SetDataType(DATA_TYPE_INT8);

    LayerResource* raw = nullptr;
    ASSERT_EQ(krni::ConvertHalfResource(LAYER_CONVOLUTION, &conv, &raw), KRN_OK);
    std::unique_ptr<LayerResource> converted(raw);
    auto* r = dynamic_cast<ConvLayerResource*>(raw);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->filter_handle.GetDataType(), DATA_TYPE_FLOAT);
    EXPECT_EQ(r->filter_handle.GetBytesSize(), 16);
    EXPECT_TRUE(r->filter_handle.GetBufferDims().empty());
    EXPECT_EQ(r->filter_handle.data<float>()[3], 1.5f);
    // Equal data pointers mean that buffers which needed no conversion share their memory with the
    // source, so a write through one resource shows in the other.
    EXPECT_EQ(r->bias_handle.data<char>(), conv.bias_handle.data<char>());
    EXPECT_EQ(r->zero_point_handle.data<char>(), conv.zero_point_handle.data<char>());
    EXPECT_EQ(r->filter_format, 2);

    ASSERT_EQ(krni::ConvertHalfResource(LAYER_CONVOLUTION_1D, &conv, &raw), KRN_OK);
    // Frees the first result, after which r dangles; use raw from here on.
    converted.reset(raw);
    EXPECT_EQ(dynamic_cast<ConvLayerResource*>(raw)->zero_point_handle.GetBytesSize(), 0);

    InnerProductLayerResource fc;
    EXPECT_EQ(krni::ConvertHalfResource(LAYER_CONVOLUTION, &fc, &raw), KRNERR_PARAM_ERR);
    for (LayerType type : {LAYER_LSTMONNX, LAYER_SOFTMAX}) {
        Status status = krni::ConvertHalfResource(type, &fc, &raw);
        // The wrong-class case above returns the same code, so the message is what shows that the
        // layer type itself was refused.
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "ConvertHalfResource, layer type not supported yet.");
    }

    EltwiseLayerResource binary;
    // The constant buffer is empty; the shape has to carry over regardless.
    binary.constant_shape = {1, 3, 1, 1};
    ASSERT_EQ(krni::ConvertHalfResource(LAYER_MUL, &binary, &raw), KRN_OK);
    converted.reset(raw);
    EXPECT_EQ(dynamic_cast<EltwiseLayerResource*>(raw)->constant_shape, DimsVector({1, 3, 1, 1}));
}

}  // namespace
}  // namespace krni
