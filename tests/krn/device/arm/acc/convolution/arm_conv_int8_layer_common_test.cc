#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob_int8.h"
#include "krn/device/arm/arm_context.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/naive_compute/float2int8.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;

// One int8 convolution: geometry, scales (one value serves every channel),
// fusion and activation.
struct Int8ConvCase {
    std::string name;
    int batch, ic, oc, h, w, k, stride, pad, dilation;
    std::vector<float> w_scale = {0.0005f};
    std::vector<float> y_scale = {0.5f};
    int activation = 0;
    int fusion = 0;
    int group = 1;
    int OutH() const { return (h + 2 * pad - dilation * (k - 1) - 1) / stride + 1; }
    int OutW() const { return (w + 2 * pad - dilation * (k - 1) - 1) / stride + 1; }
};

std::vector<int8_t> Int8ConvBytes(size_t n, unsigned seed) {
    const std::vector<uint8_t> b = nimbo_test::RandomBytes(n, seed);
    return std::vector<int8_t>(b.begin(), b.end());
}

float Int8ConvScaleAt(const std::vector<float>& s, int c) {
    return s[s.size() == 1 ? 0 : c];
}

// Harness with the layer, its int8 input (scale 0.1), an add input when fused
// (scale 0.2) and an int8 output; keeps the values for the reference.
struct Int8ConvRig {
    explicit Int8ConvRig(const Int8ConvCase& c) : cs(c) {
        param = std::make_shared<ConvLayerParam>();
        param->input_channel = c.ic;
        param->output_channel = c.oc;
        param->kernels = {c.k, c.k};
        param->strides = {c.stride, c.stride};
        param->pads = {c.pad, c.pad, c.pad, c.pad};
        param->dilations = {c.dilation, c.dilation};
        param->group = c.group;
        param->has_bias = 1;
        param->activation_type = c.activation;
        param->fusion_type = c.fusion;
        resource = std::make_shared<ConvLayerResource>();
        weights = Int8ConvBytes(size_t(c.oc) * c.ic / c.group * c.k * c.k, 3);
        resource->filter_handle = RawBuffer(static_cast<int>(weights.size()), reinterpret_cast<char*>(weights.data()));
        resource->filter_handle.SetDataType(DATA_TYPE_INT8);
        bias.resize(c.oc);
        for (int o = 0; o < c.oc; ++o) bias[o] = 300 * (o - 1);
        resource->bias_handle = RawBuffer(c.oc * 4, reinterpret_cast<char*>(bias.data()));
        resource->bias_handle.SetDataType(DATA_TYPE_INT32);
        resource->scale_handle = nimbo_test::BlobFactory::Buffer(c.w_scale);
        h = std::make_unique<ArmLayerHarness>(LAYER_CONVOLUTION, param, resource);
        x = Int8ConvBytes(size_t(c.batch) * c.ic * c.h * c.w, 5);
        h->AddInt8Input({c.batch, c.ic, c.h, c.w}, x, {0.1f});
        if (c.fusion) {
            add = Int8ConvBytes(size_t(c.batch) * c.oc * c.OutH() * c.OutW(), 7);
            h->AddInt8Input({c.batch, c.oc, c.OutH(), c.OutW()}, add, {0.2f});
        }
        h->AddOutput(h->blobs.MakeInt8({}, {}, c.y_scale, {0}, "conv_int8_out"));
    }

    // The exact int64 sum, then the kernels' single-precision epilogue.
    std::vector<float> Reference() const {
        const Int8ConvCase& c = cs;
        const int oh = c.OutH(), ow = c.OutW();
        std::vector<float> out;
        for (int n = 0; n < c.batch; ++n) {
            for (int o = 0; o < c.oc; ++o) {
                for (int y = 0; y < oh; ++y) {
                    for (int xo = 0; xo < ow; ++xo) {
                        int64_t acc = bias[o];
                        for (int i = 0; i < c.ic; ++i) {
                            for (int ky = 0; ky < c.k; ++ky) {
                                for (int kx = 0; kx < c.k; ++kx) {
                                    const int iy = y * c.stride - c.pad + ky * c.dilation;
                                    const int ix = xo * c.stride - c.pad + kx * c.dilation;
                                    if (iy < 0 || ix < 0 || iy >= c.h || ix >= c.w) continue;
                                    acc += int64_t(x[((size_t(n) * c.ic + i) * c.h + iy) * c.w + ix]) *
                                           weights[((size_t(o) * c.ic + i) * c.k + ky) * c.k + kx];
                                }
                            }
                        }
                        const float ys = Int8ConvScaleAt(c.y_scale, o);
                        const float s = ys >= 1.17549435e-38f ? Int8ConvScaleAt(c.w_scale, o) / ys : 0.0f;
                        float v = static_cast<float>(acc) * s;
                        const long relu = c.activation == 1 ? (c.fusion == 2 ? -1 : 1) : (c.activation == 2 ? 2 : 0);
                        if (relu == -1) v = std::max(v, 0.0f);
                        if (c.fusion) {
                            const float a = ys >= 1.17549435e-38f ? 0.2f / ys : 0.0f;
                            v += float(add[((size_t(n) * c.oc + o) * oh + y) * ow + xo]) * a;
                        }
                        int8_t q;
                        if (relu == 2) {
                            q = std::max<int8_t>(std::min(float2int8(v), float2int8(6.0f / ys)), 0);
                        } else if (relu == 1) {
                            q = float2int8(std::max(v, 0.0f));
                        } else {
                            q = float2int8(v);
                        }
                        out.push_back(q);
                    }
                }
            }
        }
        return out;
    }

    Int8ConvCase cs;
    std::shared_ptr<ConvLayerParam> param;
    std::shared_ptr<ConvLayerResource> resource;
    std::vector<int8_t> weights, x, add;
    std::vector<int32_t> bias;
    std::unique_ptr<ArmLayerHarness> h;
};

// The common class built directly on the rig's blobs: whether it reads pixels in place.
bool Int8CommonTakesDirectPath(Int8ConvRig& rig) {
    ArmContext context;
    ArmConvInt8LayerCommon impl;
    std::vector<Blob*> inputs, outputs = {rig.h->output(0)};
    for (size_t i = 0; i < rig.h->InputCount(); ++i) inputs.push_back(rig.h->input(i));
    EXPECT_EQ(impl.Init(&context, rig.param.get(), rig.resource.get(), inputs, outputs), KRN_OK);
    return impl.direct_path();
}

TEST(ArmConvInt8CommonTest, MatchesExactSumRequantised) {
    const std::vector<Int8ConvCase> cases = {
        {"3 channels 3x3 (K 27)", 1, 3, 5, 5, 5, 3, 1, 1, 1},
        {"1x1 direct, 8 ch 4x4", 1, 8, 6, 4, 4, 1, 1, 0, 1},
        {"1x1 on 3x3 plane: im2col", 1, 8, 4, 3, 3, 1, 1, 0, 1},
        {"P 10 tail tile, batch 2", 2, 5, 7, 2, 5, 1, 1, 0, 1},
        {"stride 2", 1, 6, 8, 6, 6, 3, 2, 1, 1},
        {"dilation 2", 1, 4, 4, 6, 6, 3, 1, 2, 2},
        {"per-channel output scales, one zero", 1, 4, 4, 4, 4, 3, 1, 1, 1, {0.001f}, {0.3f, 0.0f, 0.1f, 0.7f}},
        {"per-channel weight scales", 1, 4, 3, 3, 3, 3, 1, 1, 1, {0.0005f, 0.001f, 0.002f}, {0.4f}},
        {"relu", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1},
        {"relu6 at 0.05", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.001f}, {0.05f}, 2},
        {"relu6 at 0.02 saturates", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.001f}, {0.001f}, 2},
        {"add, relu after", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1, 1},
        {"relu then add", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 1, 2},
    };
    for (const Int8ConvCase& c : cases) {
        SCOPED_TRACE(c.name);
        Int8ConvRig rig(c);
        ASSERT_EQ(rig.h->Init(), KRN_OK);
        ASSERT_EQ(rig.h->Forward(), KRN_OK);
        EXPECT_EQ(rig.h->OutputValues(), rig.Reference());
        EXPECT_EQ(Int8CommonTakesDirectPath(rig), c.name == "1x1 direct, 8 ch 4x4");
    }
}

TEST(ArmConvInt8CommonTest, OutputPadLanesAreZero) {
    Int8ConvRig rig({"oc 5", 1, 3, 5, 3, 3, 3, 1, 1, 1});
    ASSERT_EQ(rig.h->Init(), KRN_OK);
    ASSERT_EQ(rig.h->Forward(), KRN_OK);
    const int8_t* out = reinterpret_cast<const int8_t*>(nimbo_test::BlobFactory::Data(rig.h->output(0)));
    for (int p = 0; p < 9; ++p) {
        for (int lane = 5; lane < 8; ++lane) EXPECT_EQ(out[p * 8 + lane], 0) << p;
    }
}

TEST(ArmConvInt8CommonTest, Refusals) {
    struct Refusal {
        Int8ConvCase c;
        int code;
        std::string message;
    };
    const std::vector<Refusal> rows = {
        {{"depthwise", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 0, 1, 4}, KRNERR_PARAM_ERR,
         "INT8 CONV GROUD > 1 NOT SUPPORT"},
        {{"negative scale", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f, -0.1f, 0.5f, 0.5f}}, KRNERR_PARAM_ERR,
         "int8-blob scale can not be negative"},
        {{"two output scales for four channels", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f, 0.1f}}, KRNERR_PARAM_ERR,
         "int8 blob scale count does not match channels"},
        {{"relu6 then add", 1, 4, 4, 3, 3, 3, 1, 1, 1, {0.0005f}, {0.5f}, 2, 2}, KRNERR_LAYER_ERR,
         "Conv-Activation-Add fusion does not support relu6"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.c.name);
        Int8ConvRig rig(row.c);
        const Status status = rig.h->Init();
        EXPECT_EQ(status.code(), row.code);
        EXPECT_EQ(status.message(), row.message);
    }
}

}  // namespace
}  // namespace krni
