/*
 * Checks the deconvolution kernel against a reference that works the other way round. Deconv
 * describes a case and builds its layer parameter; Scatter spreads every input element over the
 * output, while the kernel's results come from RunAcc. Further tests pin down by hand which taps
 * reach an output row, how bfloat16 output loses low bits, and which data types and filters are
 * refused.
 */
#include "krn/device/cpu/acc/cpu_deconv_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::Wave;

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

// Sizes of one deconvolution, with separate dilations for height and width. The output size is the
// convolution formula turned round: height 3 with stride 2, pad 1 and kernel 3 gives 2 * 2 - 2 + 2
// + 1 = 5. Param lists width before height and always asks for a bias, so each resource needs a
// bias buffer.
struct Deconv {
    int n, ic, h, w, oc, kh, kw, sh, sw, ph, pw, dh, dw, group;
    int OutH() const { return (h - 1) * sh - 2 * ph + dh * (kh - 1) + 1; }
    int OutW() const { return (w - 1) * sw - 2 * pw + dw * (kw - 1) + 1; }
    std::shared_ptr<ConvLayerParam> Param() const {
        auto p       = std::make_shared<ConvLayerParam>();
        p->kernels   = {kw, kh};
        p->strides   = {sw, sh};
        p->pads      = {pw, pw, ph, ph};
        p->dilations = {dw, dh};
        p->group     = group;
        p->has_bias  = 1;
        return p;
    }
};

// Scatter form: every input element adds its weighted taps to the output.
std::vector<double> Scatter(const Deconv& d, const std::vector<float>& x, const std::vector<float>& w,
                            const std::vector<float>& bias) {
    const int oh_count = d.OutH(), ow_count = d.OutW(), icg = d.ic / d.group, ocg = d.oc / d.group;
    // Every output cell starts at its channel's bias, before any tap is added. Cells that no tap
    // reaches keep just that value.
    std::vector<double> y(static_cast<size_t>(d.n) * d.oc * oh_count * ow_count);
    for (int n = 0; n < d.n; ++n)
        for (int c = 0; c < d.oc; ++c)
            for (int i = 0; i < oh_count * ow_count; ++i) y[(n * d.oc + c) * oh_count * ow_count + i] = bias[c];
    for (int n = 0; n < d.n; ++n)
        for (int ic = 0; ic < d.ic; ++ic)
            for (int ih = 0; ih < d.h; ++ih)
                for (int iw = 0; iw < d.w; ++iw)
                    for (int o = 0; o < ocg; ++o)
                        for (int ky = 0; ky < d.kh; ++ky)
                            for (int kx = 0; kx < d.kw; ++kx) {
                                const int oh = ih * d.sh - d.ph + ky * d.dh, ow = iw * d.sw - d.pw + kx * d.dw;
                                // Pads crop the output here: taps that land outside it are
                                // dropped.
                                if (oh < 0 || oh >= oh_count || ow < 0 || ow >= ow_count) continue;
                                // Output channel from the input channel's group. With 4 inputs, 6
                                // outputs and 2 groups, ic = 3 is in group 3 / 2 = 1 and feeds
                                // channels 3 to 5.
                                const int c = ic / icg * ocg + o;
                                // Several inputs may hit the same cell, hence the addition. The
                                // weights are ordered by input channel first and then by output
                                // channel inside the group, the reverse of the order in a
                                // convolution filter.
                                y[((n * d.oc + c) * oh_count + oh) * ow_count + ow] +=
                                    static_cast<double>(x[((n * d.ic + ic) * d.h + ih) * d.w + iw]) *
                                    w[((ic * ocg + o) * d.kh + ky) * d.kw + kx];
                            }
    return y;
}

TEST(CpuDeconvLayerAccTest, GatherMatchesScatter) {
    // In the last case the stride of 3 exceeds the kernel height of 2, so output rows 1, 4 and 7
    // get no tap and must equal the bias.
    const Deconv cases[] = {
        {1, 2, 3, 4, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1},  // stride 2, pads 1
        {2, 4, 3, 3, 6, 3, 2, 2, 1, 0, 1, 2, 1, 2},  // groups, unequal strides and dilations
        {1, 3, 4, 2, 3, 2, 3, 3, 2, 1, 0, 1, 3, 3},  // depthwise, stride above the kernel
    };
    for (const Deconv& d : cases) {
        SCOPED_TRACE(d.group);
        const std::vector<float> x = Wave(d.n * d.ic * d.h * d.w, 1.5f), b = Wave(d.oc, 0.3f);
        // One kernel for each pair of input channel and output channel within a group: the second
        // case has 4 * 6 / 2 * 3 * 2 = 72 weights.
        const std::vector<float> w = Wave(d.ic * d.oc / d.group * d.kh * d.kw, 0.8f);
        ConvLayerResource resource;
        resource.filter_handle = BlobFactory::Buffer(w);
        resource.bias_handle   = BlobFactory::Buffer(b);
        BlobFactory blobs;
        Blob* in  = blobs.Make({d.n, d.ic, d.h, d.w}, DATA_TYPE_FLOAT, x);
        Blob* out = blobs.Make({d.n, d.oc, d.OutH(), d.OutW()});
        ASSERT_EQ(RunAcc(LAYER_DECONVOLUTION, d.Param().get(), &resource, {in}, {out}), KRN_OK);
        const std::vector<double> want = Scatter(d, x, w, b);
        const std::vector<float> got   = BlobFactory::Values(out);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << i;
    }
}

TEST(CpuDeconvLayerAccTest, ContributingTaps) {
    ConvLayerResource resource;
    resource.filter_handle = BlobFactory::Buffer({2, 3, 5});  // taps 0, 1, 2 down the height
    resource.bias_handle   = BlobFactory::Buffer({0});
    BlobFactory blobs;
    // Stride 2, kernel 3, pads 1, input height 2: row 0 = tap 1 x row 0, row 1 =
    // tap 2 x row 0 + tap 0 x row 1, row 2 = tap 1 x row 1.
    const Deconv padded{1, 1, 2, 1, 1, 3, 1, 2, 1, 1, 0, 1, 1, 1};
    Blob* in  = blobs.Make({1, 1, 2, 1}, DATA_TYPE_FLOAT, {1, 10});
    Blob* out = blobs.Make({1, 1, padded.OutH(), 1});
    ASSERT_EQ(RunAcc(LAYER_DECONVOLUTION, padded.Param().get(), &resource, {in}, {out}), KRN_OK);
    // The rows are 3 * 1 = 3, then 5 * 1 + 2 * 10 = 25, then 3 * 10 = 30.
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{3, 25, 30}));
    // Stride 2, dilation 3: output row 4 takes only tap 0 with input row 2.
    const Deconv dilated{1, 1, 3, 1, 1, 3, 1, 2, 1, 0, 0, 3, 1, 1};
    Blob* in3  = blobs.Make({1, 1, 3, 1}, DATA_TYPE_FLOAT, {1, 10, 100});
    Blob* out3 = blobs.Make({1, 1, dilated.OutH(), 1});
    ASSERT_EQ(RunAcc(LAYER_DECONVOLUTION, dilated.Param().get(), &resource, {in3}, {out3}), KRN_OK);
    // Row 4 needs 2 * ih + 3 * ky = 4. Tap 1 would need half a row and tap 2 a negative one, which
    // leaves ky = 0 with ih = 2, so the result is 2 * 100 = 200.
    EXPECT_EQ(BlobFactory::Values(out3)[4], 200.0f);
}

TEST(CpuDeconvLayerAccTest, Bfloat16TruncatesAndInt8IsRefused) {
    const Deconv d{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1};
    ConvLayerResource resource;
    resource.filter_handle = BlobFactory::Buffer({1});
    resource.bias_handle   = BlobFactory::Buffer({1.0f / 256});
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 1, 1, 1}, DATA_TYPE_BFP16, {1});
    Blob* out = blobs.Make({1, 1, 1, 1}, DATA_TYPE_BFP16);
    ASSERT_EQ(RunAcc(LAYER_DECONVOLUTION, d.Param().get(), &resource, {in}, {out}), KRN_OK);
    // The exact sum 1 + 2^-8 needs one fraction bit more than bfloat16 has, so 1 is what remains.
    EXPECT_EQ(BlobFactory::Values(out)[0], 1.0f);

    BlobInt8* qin      = blobs.MakeInt8({1, 1, 1, 1}, {1}, {1.0f});
    BlobInt8* qout     = blobs.MakeInt8({1, 1, 1, 1}, {}, {1.0f});
    const Status int8 = RunAcc(LAYER_DECONVOLUTION, d.Param().get(), &resource, {qin}, {qout});
    EXPECT_EQ(static_cast<int>(int8), KRNERR_PARAM_ERR);
    EXPECT_EQ(int8.message(), "CpuDeconvLayerAcc dont support DATA_TYPE_INT8");

    resource.filter_handle = BlobFactory::Buffer({});  // nothing to read
    Blob* fin = blobs.Make({1, 1, 1, 1});
    // One blob serves as input and output, because only the error message is looked at.
    EXPECT_EQ(RunAcc(LAYER_DECONVOLUTION, d.Param().get(), &resource, {fin}, {fin}).message(),
              "Error: ConvLayerResource does not fit the layer");
}

}  // namespace
}  // namespace krni
