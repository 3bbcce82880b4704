/*
 * Compares the 2D convolution kernel with a plain double-precision loop, for float, bfloat16 and
 * int8 data, and checks the errors for parameters and weights that do not fit. Geometry describes
 * a case, MakeParam turns it into a layer parameter and DirectConv computes the reference sums.
 * Int8Conv adds quantisation on top: a test sets its fields, calls BuildResource, runs the kernel
 * and compares with Expected. Most tests use RunAcc for a whole run; those that depend on the
 * runtime mode or on a repeated Init hold the kernel themselves through NaiveAcc.
 */
#include "krn/device/cpu/acc/cpu_conv_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/naive_compute/float2int8.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::Wave;

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

// Sizes of one convolution case, with one pad per axis used on both sides and one dilation for
// both axes. The output size uses integer division: height 6 with kernel 3, pad 1 and stride 2
// gives (6 + 2 - 2 - 1) / 2 + 1 = 3. The filter size assumes that group divides both channel
// counts; the depthwise case has 4 * 4 / 4 * 9 = 36 weights.
struct Geometry {
    int n, ic, h, w, oc, kh, kw, sh, sw, ph, pw, dilation, group, activation;
    int OutH() const { return (h + 2 * ph - dilation * (kh - 1) - 1) / sh + 1; }
    int OutW() const { return (w + 2 * pw - dilation * (kw - 1) - 1) / sw + 1; }
    int Weights() const { return oc * ic / group * kh * kw; }
};

// Width comes before height in every list, the reverse of the order in Geometry. Pads hold both
// sides of the width first and then both sides of the height. Swapping them would go unnoticed
// with square kernels and show only in the case with uneven kernel and stride.
std::shared_ptr<ConvLayerParam> MakeParam(const Geometry& g, int has_bias) {
    auto p       = std::make_shared<ConvLayerParam>();
    p->kernels   = {g.kw, g.kh};
    p->strides   = {g.sw, g.sh};
    p->pads      = {g.pw, g.pw, g.ph, g.ph};
    p->dilations = {g.dilation, g.dilation};
    p->group     = g.group;
    p->has_bias  = has_bias;
    p->activation_type = g.activation;
    p->output_channel  = g.oc;
    return p;
}

// Direct convolution in double, taps outside the input skipped. `w_at`
// returns the (dequantised) weight [oc][ic of group][kh][kw], `x_at` the input.
template <typename X, typename W>
std::vector<double> DirectConv(const Geometry& g, X x_at, W w_at, const std::vector<double>& bias) {
    const int oh_count = g.OutH(), ow_count = g.OutW(), icg = g.ic / g.group, ocg = g.oc / g.group;
    std::vector<double> y;
    for (int n = 0; n < g.n; ++n)
        for (int o = 0; o < g.oc; ++o)
            for (int oh = 0; oh < oh_count; ++oh)
                for (int ow = 0; ow < ow_count; ++ow) {
                    // An empty bias list stands for no bias; otherwise there must be one entry per
                    // output channel.
                    double sum = bias.empty() ? 0.0 : bias[o];
                    for (int i = 0; i < icg; ++i)
                        for (int ky = 0; ky < g.kh; ++ky)
                            for (int kx = 0; kx < g.kw; ++kx) {
                                const int iy = oh * g.sh - g.ph + ky * g.dilation;
                                const int ix = ow * g.sw - g.pw + kx * g.dilation;
                                if (iy < 0 || iy >= g.h || ix < 0 || ix >= g.w) continue;
                                // First input channel of the group that o belongs to, plus the
                                // offset i. With 4 inputs, 6 outputs and 2 groups, o = 4 is in
                                // group 4 / 3 = 1 and reads channels 2 and 3.
                                const int c = o / ocg * icg + i;
                                // The input is indexed by the absolute channel c, the weight by
                                // the channel i inside the group. The weight reader also gets o,
                                // so that it can subtract a zero point that differs per output
                                // channel.
                                sum += x_at(((n * g.ic + c) * g.h + iy) * g.w + ix) *
                                       w_at(((o * icg + i) * g.kh + ky) * g.kw + kx, o);
                            }
                    y.push_back(sum);
                }
    return y;
}

// Applies the activation code to a finished sum: 1 cuts off below zero, 2 keeps the range 0 to 6,
// 256 is x * sigmoid(x), and other codes leave the value as it is. With code 2, 7.5 becomes 6.
double Activate(double v, int activation) {
    if (activation == 1) return std::max(v, 0.0);
    if (activation == 2) return std::min(std::max(v, 0.0), 6.0);
    if (activation == 256) return v / (1.0 + std::exp(-v));
    return v;
}

TEST(CpuConvLayerAccTest, FloatMatchesDirectLoop) {
    const Geometry cases[] = {
        {1, 3, 5, 5, 4, 3, 3, 1, 1, 1, 1, 1, 1, 0},    // plain, padded
        {1, 4, 6, 7, 4, 3, 3, 2, 2, 1, 1, 1, 4, 1},    // depthwise, stride 2, ReLU
        {2, 4, 5, 6, 6, 2, 3, 1, 2, 0, 1, 1, 2, 2},    // groups, uneven kernel and stride, ReLU6
        {1, 2, 7, 7, 3, 3, 3, 1, 1, 2, 2, 2, 1, 256},  // dilation 2, x * sigmoid(x)
    };
    for (const Geometry& g : cases) {
        // Packs group and activation into one number for the failure output: 4001 is the depthwise
        // case with ReLU.
        SCOPED_TRACE(g.group * 1000 + g.activation);
        const std::vector<float> x = Wave(g.n * g.ic * g.h * g.w, 2.0f), w = Wave(g.Weights(), 1.0f);
        const std::vector<float> b = Wave(g.oc, 0.5f);
        ConvLayerResource resource;
        resource.filter_handle = BlobFactory::Buffer(w);
        resource.bias_handle   = BlobFactory::Buffer(b);
        auto param             = MakeParam(g, 1);
        BlobFactory blobs;
        Blob* in  = blobs.Make({g.n, g.ic, g.h, g.w}, DATA_TYPE_FLOAT, x);
        Blob* out = blobs.Make({g.n, g.oc, g.OutH(), g.OutW()});
        ASSERT_EQ(RunAcc(LAYER_CONVOLUTION, param.get(), &resource, {in}, {out}), KRN_OK);
        const std::vector<double> want = DirectConv(
            g, [&](int i) { return static_cast<double>(x[i]); }, [&](int i, int) { return static_cast<double>(w[i]); },
            std::vector<double>(b.begin(), b.end()));
        const std::vector<float> got = BlobFactory::Values(out);
        ASSERT_EQ(got.size(), want.size());
        // The reference sums in double and the kernel returns float, so a small tolerance is
        // needed here, unlike in the int8 tests, which compare exactly.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], Activate(want[i], g.activation), 1e-4) << i;
    }
}

TEST(CpuConvLayerAccTest, HalfWeightsAndBfloat16Truncation) {
    const Geometry g{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0};
    auto param = MakeParam(g, 1);
    ConvLayerResource half;
    half.filter_handle = BlobFactory::Buffer({1.0f}, DATA_TYPE_HALF);
    // 1 / 256 is 2^-8, which half precision stores exactly, so the weights themselves lose
    // nothing.
    half.bias_handle   = BlobFactory::Buffer({1.0f / 256}, DATA_TYPE_HALF);
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 1, 1, 1}, DATA_TYPE_BFP16, {1.0f});
    Blob* out = blobs.Make({1, 1, 1, 1}, DATA_TYPE_BFP16);
    ASSERT_EQ(RunAcc(LAYER_CONVOLUTION, param.get(), &half, {in}, {out}), KRN_OK);
    // Bfloat16 keeps 7 fraction bits, so the next value above 1 is 1 + 2^-7 and the sum 1 + 2^-8
    // has no exact form. The float run below uses the same weights and keeps the bias, which shows
    // that the loss belongs to the bfloat16 run.
    EXPECT_EQ(BlobFactory::Values(out)[0], 1.0f);  // 1 + 2^-8 truncated
    Blob* fin  = blobs.Make({1, 1, 1, 1}, DATA_TYPE_FLOAT, {1.0f});
    Blob* fout = blobs.Make({1, 1, 1, 1});
    ASSERT_EQ(RunAcc(LAYER_CONVOLUTION, param.get(), &half, {fin}, {fout}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(fout)[0], 1.0f + 1.0f / 256);
}

TEST(CpuConvLayerAccTest, RefusesWhatTheKernelCannotRead) {
    const Geometry g{1, 4, 4, 4, 4, 3, 3, 1, 1, 1, 1, 1, 1, 0};
    // One way to damage a valid setup. The lambdas capture nothing, which is what allows them to
    // convert to a plain function pointer; a spoiler that needs outside data would not fit.
    struct Case {
        const char* name;
        void (*spoil)(ConvLayerParam&, ConvLayerResource&);
        const char* message;
    };
    const Case cases[] = {
        {"group not dividing", [](ConvLayerParam& p, ConvLayerResource&) { p.group = 3; },
         "Error: ConvLayerParam is invalid"},
        {"group zero", [](ConvLayerParam& p, ConvLayerResource&) { p.group = 0; }, "Error: ConvLayerParam is invalid"},
        {"zero kernel", [](ConvLayerParam& p, ConvLayerResource&) { p.kernels[1] = 0; },
         "Error: ConvLayerParam is invalid"},
        {"zero stride", [](ConvLayerParam& p, ConvLayerResource&) { p.strides[0] = 0; },
         "Error: ConvLayerParam is invalid"},
        {"short pads", [](ConvLayerParam& p, ConvLayerResource&) { p.pads.resize(2); },
         "Error: ConvLayerParam is invalid"},
        {"unequal dilations", [](ConvLayerParam& p, ConvLayerResource&) { p.dilations = {1, 2}; },
         "Error: conv dilations of width and height differ"},
        {"short filter",
         [](ConvLayerParam&, ConvLayerResource& r) { r.filter_handle = BlobFactory::Buffer(std::vector<float>(143)); },
         "Error: ConvLayerResource does not fit the layer"},
        {"short bias", [](ConvLayerParam&, ConvLayerResource& r) { r.bias_handle = BlobFactory::Buffer({1, 2}); },
         "Error: ConvLayerResource does not fit the layer"},
        {"int8 filter on float",
         [](ConvLayerParam&, ConvLayerResource& r) {
             // The right filter has 4 * 4 * 3 * 3 = 144 floats, or 576 bytes. 576 int8 values take
             // up just as many bytes, so the element type must be checked and not only the size;
             // the 143 floats above are one short.
             r.filter_handle = BlobFactory::Buffer(std::vector<float>(576), DATA_TYPE_INT8);
         },
         "Error: ConvLayerResource does not fit the layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameter and resource are built afresh for each case, so that one case's damage does
        // not reach the next.
        auto param = MakeParam(g, 1);
        ConvLayerResource resource;
        resource.filter_handle = BlobFactory::Buffer(std::vector<float>(g.Weights()));
        resource.bias_handle   = BlobFactory::Buffer(std::vector<float>(4));
        c.spoil(*param, resource);
        BlobFactory blobs;
        Blob* in         = blobs.Make({1, 4, 4, 4});
        Blob* out        = blobs.Make({1, 4, 4, 4});
        const Status got = RunAcc(LAYER_CONVOLUTION, param.get(), &resource, {in}, {out});
        EXPECT_EQ(static_cast<int>(got), KRNERR_PARAM_ERR);
        EXPECT_EQ(got.message(), c.message);
    }
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 4, 4, 4}, DATA_TYPE_INT32);
    Blob* out = blobs.Make({1, 4, 4, 4}, DATA_TYPE_INT32);
    ConvLayerResource resource;
    resource.filter_handle = BlobFactory::Buffer(std::vector<float>(g.Weights()));
    // The parameter made here is a temporary that lives until the whole expression ends, so its
    // raw pointer stays valid during the run. It has no bias, and accordingly the resource is
    // given none.
    EXPECT_EQ(static_cast<int>(RunAcc(LAYER_CONVOLUTION, MakeParam(g, 0).get(), &resource, {in}, {out})),
              KRNERR_LAYER_ERR);
}

// Int8 fixture: OC 2 over a padded 3 x 3 input of two channels.
struct Int8Conv {
    // One batch with 3 x 3 planes in and out, since (3 + 2 - 2 - 1) / 1 + 1 = 3. The 18 inputs,
    // the 36 weights and the divisions by 9 in Expected all follow from these sizes and must
    // change with them.
    Geometry g{1, 2, 3, 3, 2, 3, 3, 1, 1, 1, 1, 1, 1, 0};
    std::vector<float> x = {5, -3, 7, 0, 12, -8, 4, 9, -1, 2, 6, -5, 11, 3, -7, 8, 1, -2};
    std::vector<float> w = Wave(36, 20.0f);
    std::vector<float> weight_scale = {0.02f, 0.035f};
    std::vector<int8_t> weight_zero = {1, -2};
    std::vector<int8_t> input_zero  = {3};
    std::vector<float> output_scale = {0.5f};
    std::vector<int8_t> output_zero = {2, -1};
    std::vector<float> bias         = {40, -25};
    // Members are initialised in the order of their declaration, so g has to stay above this one.
    std::shared_ptr<ConvLayerParam> param = MakeParam(g, 1);
    ConvLayerResource resource;
    BlobFactory blobs;

    // Whole-numbered weights let the int8 filter and the reference in Expected work from the same
    // values.
    Int8Conv() {
        for (float& v : w) v = std::round(v);
    }
    // Call this after a test has changed the fields, because the buffers are built from their
    // values at that moment. The bias is stored as int32 and enters the sum before any scaling.
    void BuildResource() {
        resource.filter_handle     = BlobFactory::Buffer(w, DATA_TYPE_INT8);
        resource.bias_handle       = BlobFactory::Buffer(bias, DATA_TYPE_INT32);
        resource.scale_handle      = BlobFactory::Buffer(weight_scale);
        resource.zero_point_handle = BlobFactory::Buffer(std::vector<float>(weight_zero.begin(), weight_zero.end()),
                                                         DATA_TYPE_INT8);
    }
    // A scale of 1 for each zero point, as a model's reader makes them.
    BlobInt8* Input() {
        return blobs.MakeInt8({1, 2, 3, 3}, std::vector<int8_t>(x.begin(), x.end()),
                              std::vector<float>(input_zero.size(), 1.0f), input_zero);
    }
    BlobInt8* Output() { return blobs.MakeInt8({1, 2, 3, 3}, {}, output_scale, output_zero); }
    // Expected values from (q - z) x s in double; beside one output scale
    // every channel reads the first output zero point.
    std::vector<float> Expected(int activation) {
        // A list with a single entry serves all channels; a longer one is indexed by channel.
        const auto entry = [](const auto& list, int c) { return list[list.size() == 1 ? 0 : c]; };
        const int8_t first_zero = output_zero[0];
        const auto out_zero = [&](int c) { return output_scale.size() == 1 ? first_zero : entry(output_zero, c); };
        const std::vector<double> acc = DirectConv(
            g, [&](int i) { return x[i] - entry(input_zero, i / 9 % 2); },
            [&](int i, int o) { return static_cast<double>(w[i] - entry(weight_zero, o)); },
            std::vector<double>(bias.begin(), bias.end()));
        std::vector<float> y;
        // The input scale is 1, so a raw sum times the weight scale, divided by the output scale,
        // is the value in output steps.
        for (size_t i = 0; i < acc.size(); ++i) {
            const int o    = static_cast<int>(i) / 9;
            const double s = entry(output_scale, o);
            // An output scale of zero would divide by zero; the value is taken as 0 instead, and
            // without ReLU6 the result is then just the zero point.
            const double v = s > 0 ? acc[i] * entry(weight_scale, o) / s : 0.0;
            if (activation == 2) {
                // The upper limit is 6 in output steps: 12 for a scale of 0.5 and 120 for 0.05. A
                // zero scale leaves the limit at 127. This branch adds no output zero point.
                const int limit = s > 0 ? float2int8(static_cast<float>(6.0 / s)) : 127;
                y.push_back(std::min(std::max<int>(float2int8(static_cast<float>(v)), 0), limit));
            } else {
                // ReLU acts before the zero point is added, so with zero point 5 a negative sum
                // ends up as 5 and not as 0.
                const double a = activation == 1 ? std::max(v, 0.0) : v;
                y.push_back(float2int8(static_cast<float>(a + out_zero(o))));
            }
        }
        return y;
    }
};

TEST(CpuConvLayerAccTest, Int8MatchesDequantisedSums) {
    struct Case {
        std::vector<float> weight_scale;
        std::vector<int8_t> weight_zero, input_zero;
        std::vector<float> output_scale;
        std::vector<int8_t> output_zero;
        int activation;
    };
    const Case cases[] = {
        {{0.02f, 0.035f}, {1, -2}, {3}, {0.5f}, {2, -1}, 0},     // per-channel weights, one input zero;
                                                                 // one output scale: zero point 2 for both
        {{0.03f}, {2}, {3, -4}, {0.25f, 0.5f}, {5}, 1},          // one weight value, per-channel input
        {{0.02f, 0.035f}, {0}, {0}, {0.0f, 0.5f}, {7, -1}, 0},   // zero output scale: the zero point
        {{0.02f, 0.035f}, {1, -2}, {3}, {0.0f, 0.05f}, {7}, 2},  // ReLU6: 0 there, clipped here
    };
    for (const Case& c : cases) {
        // A new fixture per case, with its fields set before BuildResource and Output read them.
        Int8Conv f;
        f.weight_scale = c.weight_scale;
        f.weight_zero  = c.weight_zero;
        f.input_zero   = c.input_zero;
        f.output_scale = c.output_scale;
        f.output_zero  = c.output_zero;
        f.param->activation_type = c.activation;
        f.BuildResource();
        BlobInt8* out = f.Output();
        ASSERT_EQ(RunAcc(LAYER_CONVOLUTION, f.param.get(), &f.resource, {f.Input()}, {out}), KRN_OK);
        EXPECT_EQ(BlobFactory::Values(out), f.Expected(c.activation));
    }
}

// Creates a kernel on the naive device and takes ownership of the raw pointer. Tests use it when
// they have to set the runtime mode before Init, or call Init more than once on the same object.
std::unique_ptr<AbstractLayerAcc> NaiveAcc(LayerType type) {
    return std::unique_ptr<AbstractLayerAcc>(GetDevice(DEVICE_NAIVE)->CreateLayerAcc(type));
}

TEST(CpuConvLayerAccTest, ConstantFoldingSkipsInt8PreparationAndUsesThePlainKernel) {
    Int8Conv f;
    f.BuildResource();
    BlobInt8* in = f.Input();
    BlobInt8* compensated = f.Output();
    BlobInt8* plain       = f.Output();
    auto acc = NaiveAcc(LAYER_CONVOLUTION);
    ASSERT_EQ(acc->Init(nullptr, f.param.get(), &f.resource, {in}, {compensated}), KRN_OK);
    ASSERT_EQ(acc->Forward({in}, {compensated}), KRN_OK);
    auto folding = NaiveAcc(LAYER_CONVOLUTION);
    // The mode has to be set before Init, since Init decides by it whether the int8 preparation
    // takes place.
    folding->SetRuntimeMode(RUNTIME_MODE_CONST_FOLD);
    ASSERT_EQ(folding->Init(nullptr, f.param.get(), &f.resource, {in}, {plain}), KRN_OK);
    ASSERT_EQ(folding->Forward({in}, {plain}), KRN_OK);
    // Both outputs have the same scale and zero points, so the two ways of computing must agree to
    // the last step. The comparison with Expected then rules out that both are wrong in the same
    // way.
    EXPECT_EQ(BlobFactory::Values(plain), BlobFactory::Values(compensated));
    EXPECT_EQ(BlobFactory::Values(plain), f.Expected(0));

    // Without weight scales only the normal run fails at Init.
    f.resource.scale_handle = RawBuffer();
    auto unscaled = NaiveAcc(LAYER_CONVOLUTION);
    unscaled->SetRuntimeMode(RUNTIME_MODE_CONST_FOLD);
    EXPECT_EQ(unscaled->Init(nullptr, f.param.get(), &f.resource, {in}, {plain}), KRN_OK);
    const Status status = NaiveAcc(LAYER_CONVOLUTION)->Init(nullptr, f.param.get(), &f.resource, {in}, {plain});
    EXPECT_EQ(static_cast<int>(status), KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: param is nil");
}

TEST(CpuConvLayerAccTest, SecondInitRebuildsOnlyTheRelu6Limit) {
    Int8Conv f;
    f.output_scale = {0.5f};
    f.output_zero  = {0};
    f.param->activation_type = 2;
    f.BuildResource();
    BlobInt8* in  = f.Input();
    BlobInt8* out = f.Output();
    auto acc      = NaiveAcc(LAYER_CONVOLUTION);
    ASSERT_EQ(acc->Init(nullptr, f.param.get(), &f.resource, {in}, {out}), KRN_OK);
    const std::vector<float> first = f.Expected(2);
    // Changes the scale inside the blob the kernel already knows; the fixture's own output_scale
    // stays at 0.5. The limit falls from 6 / 0.5 = 12 to 6 / 2 = 3.
    out->GetIntResource()->scale_handle.data<float>()[0] = 2.0f;  // limit 3 from now on
    ASSERT_EQ(acc->Init(nullptr, f.param.get(), &f.resource, {in}, {out}), KRN_OK);
    ASSERT_EQ(acc->Forward({in}, {out}), KRN_OK);
    std::vector<float> want = first;  // requantised with the first scale...
    // A first result of 8 is expected as 3. Had the second Init rebuilt the scaling too, the same
    // sum would give 8 * 0.5 / 2 = 2, so the two behaviours can be told apart.
    for (float& v : want) v = std::min(v, 3.0f);  // ...clipped with the second
    EXPECT_EQ(BlobFactory::Values(out), want);
}

TEST(CpuConvLayerAccTest, FusedAddBeforeOrAfterTheActivation) {
    // One tap: y = (x - 0) * 1 * 1.0; addend 2 with scale 1, zero point 0.
    const Geometry g{1, 1, 1, 2, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1};
    ConvLayerResource resource;
    resource.filter_handle = BlobFactory::Buffer({1}, DATA_TYPE_INT8);
    resource.scale_handle  = BlobFactory::Buffer({1.0f});
    for (int fusion : {1, 2}) {
        auto param         = MakeParam(g, 0);
        param->fusion_type = fusion;
        BlobFactory blobs;
        BlobInt8* in     = blobs.MakeInt8({1, 1, 1, 2}, {-3, 4}, {1.0f});
        // The addend is passed as a second input blob after the convolution's own input.
        BlobInt8* addend = blobs.MakeInt8({1, 1, 1, 2}, {2, 2}, {1.0f});
        BlobInt8* out    = blobs.MakeInt8({1, 1, 1, 2}, {}, {1.0f});
        ASSERT_EQ(RunAcc(LAYER_CONVOLUTION, param.get(), &resource, {in, addend}, {out}), KRN_OK);
        // ReLU(-3 + 2) = 0 before; ReLU(-3) + 2 = 2 after.
        EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{fusion == 1 ? 0.0f : 2.0f, 6}));
    }
}

}  // namespace
}  // namespace krni
