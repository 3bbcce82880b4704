/*
 * Runs the float, bfp16 and half helpers and the convolution kernels on small inputs and compares
 * them with literal values or scalar loops. Planar random data is packed into blocks of four
 * channels, the kernel writes packed rows, and the checking loops index both layouts. Results are
 * held to 1e-5 where the reference may add in another order, and to exact equality where two forms
 * must add in the same order or where bfp16 truncates one float sum. The depthwise test also
 * forces the portable kernel variant and restores the choice when it ends.
 */
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "krn/device/arm/arm_util.h"
#include "krn/utils/naive_compute/naive_compute.h"
#include "krn/utils/random_data_utils.h"
#include "support/test_values.h"

namespace {

using nimbo_test::RandomValues;

using krni::bfp16_struct;

// Uniform in [-1, 1) from the engine's seeded generator.
size_t Up4(size_t c) {
    // Adding 3 before the integer division rounds up: 5 gives 8, while 4 stays 4 and 0 stays 0.
    return (c + 3) / 4 * 4;
}

TEST(ArmPostOpTest, ActivationsTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The four lanes cover a value above the limit, one below zero, one in range and a NaN. The
    // NaN must come out as NaN, so the order of operands in the kernel's min and max matters.
    std::vector<float> v = {7.5f, -1.0f, 3.25f, nan};
    const float zero_bias[4] = {0, 0, 0, 0};
    krni::PostAddBiasRelu6(v.data(), zero_bias, 1, 1);
    EXPECT_EQ(v[0], 6.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 3.25f);
    EXPECT_TRUE(std::isnan(v[3]));

    std::vector<float> r = {-2.0f, 0.5f, nan, 1.0f};
    // Each lane has its own bias, added before the clamp: -2 + 1 = -1 gives 0, 0.5 + 1 stays 1.5,
    // and 1 - 2 = -1 gives 0.
    const float bias[4] = {1.0f, 1.0f, 1.0f, -2.0f};
    krni::PostAddBiasRelu(r.data(), bias, 1, 1);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[1], 1.5f);
    EXPECT_TRUE(std::isnan(r[2]));
    EXPECT_EQ(r[3], 0.0f);

    std::vector<float> c = {-100.0f, 7.0f, nan, 6.0f};
    // Only the upper limit applies here, so -100 passes through unchanged while 7 is cut to 6.
    krni::PostClap(c.data(), 1, 6.0f);
    EXPECT_EQ(c[0], -100.0f);
    EXPECT_EQ(c[1], 6.0f);
    EXPECT_TRUE(std::isnan(c[2]));

    std::vector<float> s = {0.0f, 1.0f, -1.0f, 20.0f};
    // Swish is x * sigmoid(x), so 1 gives 0.7310586. Both values of the last template argument
    // must produce equal floats, which the comparison of s with s2 checks.
    krni::PostAddBiasSwish<float, float, false>(s.data(), nullptr, 1, 1);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[1], 0.7310586f, 1e-7);
    std::vector<float> s2 = {0.0f, 1.0f, -1.0f, 20.0f};
    krni::PostAddBiasSwish<float, float, true>(s2.data(), nullptr, 1, 1);
    EXPECT_EQ(s, s2);

    // bfp16 truncates once after the whole expression.
    bfp16_struct b[4] = {1.0f, 2.0f, -1.0f, 0.0f};
    // 0.00390625 is 2^-8, half the bfp16 step of 2^-7 just above 1.0, so 1 + 2^-8 truncates back
    // to 1.0.
    const float small[4] = {0.00390625f, 0.0f, 0.0f, 0.0f};
    krni::PostAddBias(b, small, 1, 1);
    EXPECT_EQ(float(b[0]), 1.0f);
    EXPECT_EQ(float(b[1]), 2.0f);
}

TEST(ArmComputeTest, ScaleBiasAndConversions) {
    // Three channels, two positions: the padding lane becomes 0 * x + 0.
    std::vector<float> data = {1, 2, 3, 99, 4, 5, 6, 99};
    // The arrays have three entries for four lanes, so the kernel must not read a fourth. Position
    // 0 gives 1 * 2 + 1 = 3, 2 * 3 + 1 = 7 and 3 * 4 + 1 = 13; the 99 in the padding lane becomes
    // 0.
    const float scale[3] = {2, 3, 4}, bias[3] = {1, 1, 1};
    std::vector<float> out(8, -1.0f);
    krni::ScaleBias(data.data(), 3, 2, scale, bias, out.data());
    EXPECT_EQ(out, (std::vector<float>{3, 7, 13, 0, 9, 16, 25, 0}));
    krni::ScaleBias(data.data(), 3, 2, scale, bias);
    EXPECT_EQ(data, out);
    std::vector<bfp16_struct> bd = {1, 2, 3, 99};
    krni::ScaleBias(bd.data(), 3, 1, scale, bias);
    EXPECT_EQ(float(bd[2]), 13.0f);
    EXPECT_EQ(float(bd[3]), 0.0f);

    // bfp16 -> float in place over three groups equals a separate buffer.
    const std::vector<float> src = RandomValues(12);
    std::vector<bfp16_struct> narrow(12);
    krni::FloatConvert(src.data(), narrow.data(), 3);
    std::vector<float> separate(12), in_place(12);
    krni::FloatConvert(narrow.data(), separate.data(), 3);
    // The narrow values fill the first half of the float buffer. Writing the floats of group 0
    // takes 16 bytes and covers the narrow groups 0 and 1, so a plain forward pass would destroy
    // group 1 before reading it. Three groups are enough to show this.
    std::memcpy(in_place.data(), narrow.data(), 12 * sizeof(bfp16_struct));
    krni::FloatConvert(reinterpret_cast<bfp16_struct*>(in_place.data()), in_place.data(), 3);
    EXPECT_EQ(separate, in_place);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(separate[i], float(bfp16_struct(src[i])));

    // 65519 lies just below 65520, the midpoint at which rounding would reach infinity, so it
    // becomes 0x7BFF, the largest finite half. Negative zero has to keep its sign.
    const float f[3] = {65519.0f, 1.0f, -0.0f};
    half_float::half h[3];
    float back[3];
    krni::Float2Half(h, f, 3);
    krni::Half2Float(back, h, 3);
    EXPECT_EQ(h[0].bits(), 0x7BFF);
    EXPECT_EQ(back[1], 1.0f);
    EXPECT_TRUE(std::signbit(back[2]));
}

// Runs NaiveConv (one group or depthwise, no padding, stride 1) on NCHW data.
std::vector<float> NaiveValid(const std::vector<float>& in, const std::vector<float>& w, int ic, int oc, int ih, int iw,
                              int k, int dilation, int group) {
    // A window spans dilation * (k - 1) + 1 positions, so width 9 with k 3 and dilation 2 leaves 9
    // - 4 = 5 outputs. The window must fit in the input, or the size is not positive.
    const int oh = ih - dilation * (k - 1), ow = iw - dilation * (k - 1);
    std::vector<float> out(size_t(oc) * oh * ow);
    krni::NaiveConv<float, float, float, float>(in.data(), out.data(), w.data(), nullptr, {1, ic, ih, iw},
                                                {1, oc, oh, ow}, 1, 1, k, k, 0, 0, group, dilation, 0, nullptr, 0,
                                                nullptr, 0, 0, nullptr, nullptr);
    return out;
}

TEST(ArmComputeTest, ConvKernelsMatchTheReference) {
    const int ic = 5, oc = 4, ih = 6, iw = 9, k = 3, dil = 2, ow = iw - dil * (k - 1), oh = ih - dil * (k - 1);
    const size_t ic4 = Up4(ic) / 4, hw = size_t(ih) * iw;
    const std::vector<float> in = RandomValues(size_t(ic) * hw), w = RandomValues(size_t(oc) * ic * k * k);
    const std::vector<float> ref = NaiveValid(in, w, ic, oc, ih, iw, k, dil, 1);
    // Five input channels round up to two blocks of four. The weights start at zero, so the three
    // padding channels add nothing unless the packer writes there.
    std::vector<float> packed(ic4 * 4 * hw), wt(ic4 * 16 * k * k, 0.0f), row(size_t(ow) * 4);
    krni::PackC4<float, float>(packed.data(), in.data(), hw, ic);
    krni::ConvertWeightsFromGOIHWToGOIHW16(w.data(), wt.data(), 1, ic, oc, k, k);
    for (int y = 0; y < oh; ++y) {
        // One call makes one output row. Steps are in floats: 4 between positions, hw * 4 between
        // input blocks, and the dilation multiplies the steps between taps and between kernel
        // rows.
        krni::ConvCommonO4<float, float>(row.data(), packed.data() + y * iw * 4, wt.data(), ow, 4, ic4, hw * 4, k, k,
                                         dil * 4, dil * iw * 4);
        for (int x = 0; x < ow; ++x)
            for (int o = 0; o < oc; ++o) EXPECT_NEAR(row[x * 4 + o], ref[(o * oh + y) * ow + x], 1e-5);
    }

    // Three interleaved channels: the image kernel.
    const std::vector<float> w3 = RandomValues(size_t(oc) * 3 * k * k);
    const std::vector<float> ref3 =
        NaiveValid(std::vector<float>(in.begin(), in.begin() + 3 * hw), w3, 3, oc, ih, iw, k, 1, 1);
    std::vector<float> hwc(hw * 3), w12(size_t(k) * k * 12, 0.0f), out3(size_t(iw - 2) * 4);
    for (int c = 0; c < 3; ++c)
        for (size_t s = 0; s < hw; ++s) hwc[s * 3 + c] = in[c * hw + s];
    krni::ConvertWeightsFromOI3HWToOHW12(w3.data(), w12.data(), 3, oc, k, k);
    // The source starts at input row 1, so the result is output row 1 of the reference, which has
    // iw - 2 = 7 columns. Each tap has 12 weights, three inputs by four outputs.
    GemmFloatSlidewC3(out3.data(), hwc.data() + iw * 3, w12.data(), iw - 2, 3, k, k, 3, iw * 3);
    for (int x = 0; x < iw - 2; ++x)
        for (int o = 0; o < oc; ++o) EXPECT_NEAR(out3[x * 4 + o], ref3[(o * (ih - 2) + 1) * (iw - 2) + x], 1e-5);
    std::vector<bfp16_struct> hwc_b(hwc.begin(), hwc.end()), out3_b(out3.size());
    GemmBfp16SlidewC3(out3_b.data(), hwc_b.data() + iw * 3, w12.data(), iw - 2, 3, k, k, 3, iw * 3);
    // The bfp16 twin sums in float, in the same order, and truncates once.
    for (int x = 0; x < iw - 2; ++x)
        for (int l = 0; l < 4; ++l) {
            float acc = 0.0f;
            // Taps run row by row with channels innermost, and this order matters because the bits
            // are compared. Tap 5 reads input row 5 / 3 + 1 = 2, column x + 2. The inputs come
            // from hwc_b, already truncated, while the weights stay float.
            for (int p = 0; p < 9; ++p)
                for (int ci = 0; ci < 3; ++ci)
                    acc += float(hwc_b[(p / 3 + 1) * iw * 3 + (x + p % 3) * 3 + ci]) * w12[p * 12 + ci * 4 + l];
            EXPECT_EQ(out3_b[x * 4 + l].w, bfp16_struct(acc).w);
        }
}

TEST(ArmComputeTest, DepthwiseFormsAgree) {
    // The portable slides keep the general kernel's sums bit for bit; the
    // wider variants are checked in float_kernel_variant_test.
    struct PortableSlides {
        PortableSlides() { krni::ForceFloatKernelVariant(krni::FloatKernelVariant::kPortable); }
        // The destructor restores the choice at the end of the test, even after an early return,
        // so later tests are not tied to the portable kernels.
        ~PortableSlides() { krni::ResetFloatKernelVariant(); }
    } portable;
    const int c = 4, ih = 5, iw = 11, k = 3, oh = ih - 2, ow = iw - 2;
    const size_t hw = size_t(ih) * iw;
    const std::vector<float> in = RandomValues(c * hw), w = RandomValues(c * k * k);
    const std::vector<float> ref = NaiveValid(in, w, c, c, ih, iw, k, 1, c);
    std::vector<float> packed(c * hw), wt(k * k * 4), general(size_t(oh) * ow * 4), three(general.size()),
        slide(size_t(ow) * 4);
    krni::PackC4<float, float>(packed.data(), in.data(), hw, c);
    // The planar weights become four channels side by side per tap: channel 2, tap 4 moves from 2
    // * 9 + 4 = 22 to 4 * 4 + 2 = 18.
    for (int ch = 0; ch < c; ++ch)
        for (int p = 0; p < k * k; ++p) wt[p * 4 + ch] = w[ch * k * k + p];
    krni::DepthwiseConv(general.data(), packed.data(), wt.data(), ow, 4, k, k, 4, iw * 4, oh, iw * 4, ow * 4);
    krni::DepthwiseConv3x3(three.data(), packed.data(), wt.data(), ow, 4, k, k, 4, iw * 4, oh, iw * 4, ow * 4);
    EXPECT_EQ(general, three);
    for (int y = 0; y < oh; ++y) {
        // The slide takes one pointer per kernel row and makes one output row, so the pointers
        // move down by one input row for each y.
        const float* rows[3] = {&packed[y * iw * 4], &packed[(y + 1) * iw * 4], &packed[(y + 2) * iw * 4]};
        ConvDw3x3FloatSlideW(slide.data(), rows, wt.data(), ow);
        EXPECT_TRUE(std::equal(slide.begin(), slide.end(), general.begin() + y * ow * 4));
        for (int x = 0; x < ow; ++x)
            for (int ch = 0; ch < c; ++ch)
                EXPECT_NEAR(general[(y * ow + x) * 4 + ch], ref[(ch * oh + y) * ow + x], 1e-5);
    }
    // 5x5 slide against the general kernel on the first output row.
    const std::vector<float> w5 = RandomValues(25 * 4);
    std::vector<float> g5(size_t(iw - 4) * 4), s5(g5.size());
    // Five input rows allow a single 5x5 output row, so the row count is 1 and the destination row
    // step can be 0.
    krni::DepthwiseConv(g5.data(), packed.data(), w5.data(), iw - 4, 4, 5, 5, 4, iw * 4, 1, iw * 4, 0);
    const float* rows5[5] = {&packed[0], &packed[iw * 4], &packed[2 * iw * 4], &packed[3 * iw * 4],
                             &packed[4 * iw * 4]};
    ConvDw5x5FloatSlideW(s5.data(), rows5, w5.data(), iw - 4);
    EXPECT_EQ(g5, s5);
    // bfp16: the float sum of the widened inputs, truncated once.
    std::vector<bfp16_struct> pb(packed.begin(), packed.end()), sb(s5.size());
    const bfp16_struct* rows5b[5] = {&pb[0], &pb[iw * 4], &pb[2 * iw * 4], &pb[3 * iw * 4], &pb[4 * iw * 4]};
    ConvDw5x5Bfp16SlideW(sb.data(), rows5b, w5.data(), iw - 4);
    for (int x = 0; x < iw - 4; ++x)
        for (int l = 0; l < 4; ++l) {
            float acc = 0.0f;
            // Tap 7 reads row 7 / 5 = 1 at column x + 2. The taps must be added in this order,
            // since the truncated bits are compared exactly.
            for (int p = 0; p < 25; ++p) acc += float(rows5b[p / 5][(x + p % 5) * 4 + l]) * w5[p * 4 + l];
            EXPECT_EQ(sb[x * 4 + l].w, bfp16_struct(acc).w);
        }
}

TEST(ArmComputeTest, DeconvScattersLikeATransposedLoop) {
    // One row of 3 source positions, ic 6 (two blocks), 2x3 kernel, stride 1.
    const int ic = 6, ic4 = 2, width = 3, fw = 3, fh = 2, ow = width + fw - 1;
    const std::vector<float> src_plain = RandomValues(size_t(ic) * width), w = RandomValues(size_t(ic) * 4 * fh * fw);
    // Six channels fill one and a half blocks, and the zero fill covers the two unused lanes.
    std::vector<float> src(size_t(ic4) * 4 * width, 0.0f), wt(size_t(fh) * fw * ic4 * 16, 0.0f);
    krni::PackC4<float, float>(src.data(), src_plain.data(), width, ic);
    krni::ConvertWeightsFromGIOHWToGOHWI16(w.data(), wt.data(), 1, ic, 4, fh, fw);
    // The destination starts at zero because overlapping source positions add into the same
    // outputs.
    std::vector<float> dst(size_t(fh) * ow * 4, 0.0f);
    DeconvFloatO4(dst.data(), src.data(), wt.data(), width, 4, ic4, width * 4, fw, fh, 4, ow * 4);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < ow; ++x)
            for (int o = 0; o < 4; ++o) {
                double e = 0;
                for (int sx = 0; sx < width; ++sx) {
                    // The reference gathers what the kernel scatters: output x gets tap x - sx
                    // from source sx. Output 2 takes taps 2, 1 and 0 from sources 0, 1 and 2,
                    // while output 0 takes only tap 0 of source 0.
                    const int fx = x - sx;
                    if (fx < 0 || fx >= fw) continue;
                    for (int i = 0; i < ic; ++i)
                        e += double(src_plain[i * width + sx]) * w[((i * 4 + o) * fh + y) * fw + fx];
                }
                EXPECT_NEAR(dst[(y * ow + x) * 4 + o], e, 1e-5);
            }
    // Depthwise deconvolution: each source lane scatters its own weights.
    std::vector<float> dw = RandomValues(size_t(fh) * fw * 4), ddst(size_t(fh) * ow * 4, 0.0f);
    // Only the first block of src is read, four lanes by three positions, so the remaining
    // channels play no part.
    krni::DepthwiseDeconv(src.data(), ddst.data(), dw.data(), width, 4, fw, fh, 4, ow * 4);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < ow; ++x)
            for (int l = 0; l < 4; ++l) {
                double e = 0;
                for (int sx = 0; sx < width; ++sx)
                    if (x - sx >= 0 && x - sx < fw) e += double(src[sx * 4 + l]) * dw[(y * fw + x - sx) * 4 + l];
                EXPECT_NEAR(ddst[(y * ow + x) * 4 + l], e, 1e-5);
            }
}

}  // namespace
