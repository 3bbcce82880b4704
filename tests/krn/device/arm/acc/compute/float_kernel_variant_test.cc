// Every implementation of the tile and panel products and the slides, forced
// in turn, against a double reference: whole and partial groups of output
// blocks, groups of 8, 4 and 1 positions, bias, ReLU and a padded
// destination stride.
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/device/arm/acc/compute/winograd_function.h"
#include "support/expect_near.h"
#include "support/float_kernel_variants.h"
#include "support/test_values.h"

namespace {

// Packs plain[(b*width + j)*4 + m] into the kernel's grouped source rows.
std::vector<float> PackTileSource(const std::vector<float>& plain, int ic4, int width) {
    // Positions are taken in eights, then at most one group of four, then singles: width 13 gives
    // eights = 8 and fours = 12, leaving position 12 alone.
    const int eights = width / 8 * 8, fours = eights + (width - eights >= 4 ? 4 : 0);
    std::vector<float> packed(plain.size());
    for (int b = 0; b < ic4; ++b)
        for (int j = 0; j < width; ++j) {
            const int group = j < eights ? 8 : j < fours ? 4 : 1;
            const int group_start = j < eights ? j / 8 * 8 : j < fours ? eights : j;
            // Inside a group the lanes are transposed: all positions of lane 0 come first, then
            // those of lane 1. With width 13, position 9 is the second of the group of four that
            // starts at 8, so its lane 2 moves from 9 * 4 + 2 = 38 to 8 * 4 + 2 * 4 + 1 = 41.
            for (int m = 0; m < 4; ++m)
                packed[b * width * 4 + group_start * 4 + m * group + (j - group_start)] =
                    plain[(b * width + j) * 4 + m];
        }
    return packed;
}

// Runs each test body once per variant. The forced choice lives in the library, outside the
// fixture, so SetUp and TearDown have to stay paired.
class FloatKernelVariantTest : public ::testing::TestWithParam<krni::FloatKernelVariant> {
protected:
    void SetUp() override {
        // Forcing fails where the processor cannot run the variant. The skip then keeps the test
        // body from running and testing some other kernel under this variant's name.
        if (!krni::ForceFloatKernelVariant(GetParam())) GTEST_SKIP() << "this processor lacks the variant";
    }
    // GoogleTest calls this after a skip or a failure too, so the forced choice does not leak into
    // the next test.
    void TearDown() override { krni::ResetFloatKernelVariant(); }
};

TEST_P(FloatKernelVariantTest, MatchesDoubleReference) {
    EXPECT_EQ(krni::ActiveFloatKernelVariant(), GetParam());
    struct Shape {
        int ic4, oc4, width, dst_pad;
        long relu;
    };
    // Width 21 takes two groups of eight, one of four and a single; widths 1, 8 and 12 leave some
    // of these out. The block counts 1 to 7 include whole groups of four as well as remainders.
    for (const Shape& shape : {Shape{3, 3, 13, 0, 0}, Shape{2, 4, 21, 4, 1}, Shape{1, 1, 1, 0, 1}, Shape{5, 2, 8, 8, 0},
                               Shape{2, 7, 13, 4, 1}, Shape{4, 5, 12, 0, 0}}) {
        SCOPED_TRACE(shape.width);
        const int ic4 = shape.ic4, oc4 = shape.oc4, width = shape.width;
        const std::vector<float> plain = nimbo_test::RandomFloats(size_t(ic4) * 4 * width, 11);
        const std::vector<float> weight = nimbo_test::RandomFloats(size_t(oc4) * ic4 * 16, 12);
        const std::vector<float> bias = nimbo_test::RandomFloats(size_t(oc4) * 4, 13);
        // The step counts floats, four per position plus the padding, which keeps the 7.0 fill if
        // the kernel stays within its row.
        const long dst_step = width * 4 + shape.dst_pad;
        std::vector<float> dst(size_t(oc4) * dst_step, 7.0f);
        GEMM_FLOAT_N4(dst.data(), PackTileSource(plain, ic4, width).data(), weight.data(), ic4, dst_step, oc4, width,
                      bias.data(), shape.relu);
        std::vector<float> got;
        std::vector<double> want;
        for (int o = 0; o < oc4; ++o) {
            for (int j = 0; j < width; ++j)
                for (int l = 0; l < 4; ++l) {
                    double e = bias[o * 4 + l];
                    for (int b = 0; b < ic4; ++b)
                        for (int m = 0; m < 4; ++m)
                            e += double(plain[(b * width + j) * 4 + m]) * weight[(o * ic4 + b) * 16 + m * 4 + l];
                    // The clamp follows the whole sum, bias included; clamping partial sums would
                    // give other results.
                    want.push_back(shape.relu && e < 0 ? 0.0 : e);
                    got.push_back(dst[o * dst_step + j * 4 + l]);
                }
            for (int p = 0; p < shape.dst_pad; ++p) EXPECT_EQ(dst[o * dst_step + width * 4 + p], 7.0f);
        }
        nimbo_test::ExpectNear(got, want);
    }
}

TEST_P(FloatKernelVariantTest, PanelProductMatchesDoubleReference) {
    // Blocks 1, 3, 5, 6 and 17 (partial panels of 16 and 32 channels) by
    // widths 1, 7 and 33; ReLU6, no bias, and sentinel blocks past the last
    // one and lanes past each row that must stay untouched. Positions one
    // after another (step 4, the wide kernels' own case) and every other one
    // (step 8).
    struct Shape {
        long ic4, oc4, width;
        int activation;
        bool bias;
        long step;
    };
    for (const Shape& shape : {Shape{2, 1, 33, 2, true, 4}, Shape{3, 3, 7, 1, false, 4}, Shape{1, 5, 33, 0, true, 4},
                               Shape{4, 17, 1, 2, false, 4}, Shape{5, 17, 33, 1, true, 4},
                               Shape{3, 6, 33, 1, true, 8}}) {
        // One number carries three values: 17 blocks, width 33 and step 4 print as 1700 + 33 +
        // 40000 = 41733.
        SCOPED_TRACE(shape.oc4 * 100 + shape.width + shape.step * 10000);
        const long ic4 = shape.ic4, oc4 = shape.oc4, width = shape.width, step = shape.step;
        // Eight floats beyond the last position separate the input blocks, so block offsets cannot
        // be derived from the width alone.
        const long src_step = width * step + 8;
        // Panels hold whole groups of four output blocks, so the count rounds up: 5 blocks need
        // room for 8, or 8 * 16 = 128 floats with one input block.
        const long dst_step = width * 4 + 4, panel_floats = (oc4 + 3) / 4 * 4 * ic4 * 16;
        const std::vector<float> src = nimbo_test::RandomFloats(size_t(ic4 * src_step), 14);
        const std::vector<float> weight = nimbo_test::RandomFloats(size_t(oc4 * ic4 * 16), 15);
        const std::vector<float> bias = nimbo_test::RandomFloats(size_t(oc4 * 4), 16);
        std::vector<float> panels(size_t(panel_floats), 0.0f);
        krni::PackGemmPanels(weight.data(), panels.data(), ic4, oc4);
        // Four more rows than there are output blocks catch a kernel that writes out the padded
        // part of its last panel.
        std::vector<float> dst(size_t((oc4 + 4) * dst_step), 7.0f);
        // The rows are offsets in floats from the source pointer, one per input block, not
        // pointers.
        std::vector<long> rows;
        for (long b = 0; b < ic4; ++b) rows.push_back(b * src_step);
        krni::GemmFloatPanels(dst.data(), dst_step, src.data(), rows.data(), ic4, step, panels.data(),
                              shape.bias ? bias.data() : nullptr, oc4, width, shape.activation);
        std::vector<float> got;
        std::vector<double> want;
        for (long o = 0; o < oc4; ++o) {
            for (long j = 0; j < width; ++j)
                for (int l = 0; l < 4; ++l) {
                    double e = shape.bias ? bias[o * 4 + l] : 0.0;
                    for (long b = 0; b < ic4; ++b)
                        for (int m = 0; m < 4; ++m)
                            e += double(src[b * src_step + j * step + m]) * weight[(o * ic4 + b) * 16 + m * 4 + l];
                    // Activation 1 only cuts below zero, while 2 cuts above 6 as well, so the
                    // lower clamp is shared.
                    if (shape.activation != 0) e = std::max(e, 0.0);
                    if (shape.activation == 2) e = std::min(e, 6.0);
                    want.push_back(e);
                    got.push_back(dst[o * dst_step + j * 4 + l]);
                }
            for (int p = 0; p < 4; ++p) EXPECT_EQ(dst[o * dst_step + width * 4 + p], 7.0f);
        }
        // ASSERT stops at the first overwritten float; a stray panel row would otherwise print a
        // failure for each of its floats.
        for (long k = oc4 * dst_step; k < long(dst.size()); ++k) ASSERT_EQ(dst[k], 7.0f) << k;
        nimbo_test::ExpectNear(got, want);
    }
}

TEST_P(FloatKernelVariantTest, FourTileWinogradOutputEqualsFourSingleTiles) {
    // Four tiles' products interleaved by tile (six tiles in the group, the
    // four from the second), written into a row of 16 positions; without a
    // bias, then with one and each fused activation.
    const int count = 6, src_step = 4 * count, dst_step = 4 * 20;
    // Each of the 36 products holds six tiles of four lanes, hence a step of 24 floats. A
    // destination row is 80 floats, of which four tiles use 4 * 16 = 64; the other 16 keep the
    // fill.
    std::vector<float> products = nimbo_test::RandomFloats(size_t(36 * src_step), 60);
    // Index 4 is lane 0 of the second tile in the first product, and the group starts at that
    // tile, so the NaN reaches want[0].
    products[4] = std::numeric_limits<float>::quiet_NaN();
    const float bias[4] = {0.5f, -0.25f, 1.0f, -2.0f};
    const struct {
        const float* bias;
        int activation;
    } kCases[] = {{nullptr, 0}, {bias, 0}, {bias, 1}, {bias, 2}};
    for (const auto& c : kCases) {
        const float* b = c.bias;
        const int activation = c.activation;
        SCOPED_TRACE(activation);
        // got is copied before any tile is written, so both buffers begin with the same 7.0 fill
        // and can be compared whole, unused floats included.
        std::vector<float> want(size_t(4 * dst_step), 7.0f), got = want;
        for (int q = 0; q < 4; ++q)
            krni::DstTransformInOne6x4Float(products.data() + (1 + q) * 4, want.data() + q * 16, src_step, dst_step, 4,
                                            b, activation);
        // A NaN product stays NaN through the bias and either activation.
        EXPECT_TRUE(std::isnan(want[0]));
        // The result tells whether the wide form did the work. When it is false the caller has to
        // use single tiles, so got is not examined.
        const bool wide =
            krni::DstTransformInFour6x4Float(products.data() + 4, src_step, got.data(), dst_step, b, activation);
        EXPECT_EQ(wide, GetParam() == krni::FloatKernelVariant::kAvx512);
        if (wide) {
            // Bytes are compared because a NaN never equals itself under ==. This also demands the
            // same sign of zero and the same rounding as four single calls.
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
        }
    }
}

TEST_P(FloatKernelVariantTest, DepthwiseSlidesMatchDoubleReference) {
    // 13 positions: a step of eight, one of four and a single one.
    const long width = 13;
    for (const long k : {3L, 5L}) {
        SCOPED_TRACE(k);
        std::vector<std::vector<float>> rows;
        std::vector<const float*> row_ptrs;
        // A row needs width + k - 1 positions for the last window to fit: 13 + 4 = 17 for the 5x5
        // kernel. A seed per row keeps the rows different, so swapped rows show up.
        for (long fy = 0; fy < k; ++fy) rows.push_back(nimbo_test::RandomFloats(size_t(width + k - 1) * 4, 20 + fy));
        // Pointers are collected once all rows are in place, so growth of the outer vector cannot
        // matter.
        for (const auto& row : rows) row_ptrs.push_back(row.data());
        const std::vector<float> weight = nimbo_test::RandomFloats(size_t(k) * k * 4, 30);
        std::vector<float> dst(size_t(width) * 4);
        (k == 3 ? ConvDw3x3FloatSlideW : ConvDw5x5FloatSlideW)(dst.data(), row_ptrs.data(), weight.data(), width);
        std::vector<double> want;
        for (long x = 0; x < width; ++x)
            for (int l = 0; l < 4; ++l) {
                double e = 0;
                for (long fy = 0; fy < k; ++fy)
                    for (long fx = 0; fx < k; ++fx)
                        e += double(rows[fy][(x + fx) * 4 + l]) * weight[(fy * k + fx) * 4 + l];
                want.push_back(e);
            }
        nimbo_test::ExpectNear(dst, want);
    }
}

TEST_P(FloatKernelVariantTest, ThreeChannelSlideMatchesDoubleReference) {
    // 3x3 taps of stride 2 with dilation 2 over interleaved rows of three
    // channels; 19 positions: two steps of eight and three single ones.
    const long width = 19, k = 3, stride = 2, dilation = 2, row_floats = (width * stride + k * dilation) * 3;
    // A row has (38 + 6) * 3 = 132 floats and there are 6 rows. The last window starts at column
    // 36 and its last tap is at 40, below the 44 available; the lowest tap row is 4.
    const std::vector<float> src = nimbo_test::RandomFloats(size_t(row_floats) * (k * dilation), 40);
    const std::vector<float> weight = nimbo_test::RandomFloats(size_t(k) * k * 12, 41);
    std::vector<float> dst(size_t(width) * 4);
    // Steps are in floats: 6 between outputs, 6 between taps and 264 between kernel rows. Stride
    // and dilation are both 2 here, so swapping those two arguments would go unnoticed.
    GemmFloatSlidewC3(dst.data(), src.data(), weight.data(), width, stride * 3, k, k, dilation * 3,
                      dilation * row_floats);
    std::vector<double> want;
    for (long x = 0; x < width; ++x)
        for (int l = 0; l < 4; ++l) {
            double e = 0;
            for (long fy = 0; fy < k; ++fy)
                for (long fx = 0; fx < k; ++fx)
                    for (int c = 0; c < 3; ++c)
                        e += double(src[fy * dilation * row_floats + (x * stride + fx * dilation) * 3 + c]) *
                             weight[(fy * k + fx) * 12 + c * 4 + l];
            want.push_back(e);
        }
    nimbo_test::ExpectNear(dst, want);
}

TEST_P(FloatKernelVariantTest, CommonBlocksMatchDoubleReference) {
    // Two input blocks, 3x3 taps of stride 2 over packed rows; 13 positions:
    // a step of eight, one of four and a single one.
    const long width = 13, k = 3, ic4 = 2, stride = 2, row_floats = (width * stride + k) * 4;
    // The two input blocks are stored one after the other, each with k rows of (26 + 3) * 4 = 116
    // floats, so the second starts at 348.
    const long depth_step = row_floats * k;
    const std::vector<float> src = nimbo_test::RandomFloats(size_t(depth_step) * ic4, 50);
    // Seven output blocks: a group of four and three single ones.
    const long blocks = 7, block_weights = ic4 * k * k * 16, dst_block_step = width * 4 + 4;
    // An output block owns 2 * 9 * 16 = 288 weights, and the kernel moves by that amount from
    // block to block. Destination blocks lie 56 floats apart, 52 of them results and four of them
    // fill.
    const std::vector<float> weight = nimbo_test::RandomFloats(size_t(blocks * block_weights), 51);
    std::vector<float> dst(size_t(blocks * dst_block_step), 7.0f);
    krni::ConvCommonBlocks<float>(dst.data(), dst_block_step, src.data(), weight.data(), block_weights, blocks, width,
                                  stride * 4, ic4, depth_step, k, k, 4, row_floats);
    std::vector<float> got;
    std::vector<double> want;
    for (long o = 0; o < blocks; ++o) {
        for (long x = 0; x < width; ++x)
            for (int l = 0; l < 4; ++l) {
                // The double sum follows the weight order of input block, kernel row, tap, then
                // input lane. Stride scales only x, because the taps here are adjacent.
                double e = 0;
                for (long b = 0; b < ic4; ++b)
                    for (long fy = 0; fy < k; ++fy)
                        for (long fx = 0; fx < k; ++fx)
                            for (int m = 0; m < 4; ++m)
                                e += double(src[b * depth_step + fy * row_floats + (x * stride + fx) * 4 + m]) *
                                     weight[o * block_weights + ((b * k + fy) * k + fx) * 16 + m * 4 + l];
                want.push_back(e);
                got.push_back(dst[o * dst_block_step + x * 4 + l]);
            }
        for (int p = 0; p < 4; ++p) EXPECT_EQ(dst[o * dst_block_step + width * 4 + p], 7.0f);
    }
    nimbo_test::ExpectNear(got, want);
}

// The list of variants is not filtered here; one that the processor lacks is reported as skipped
// by SetUp rather than left out.
INSTANTIATE_TEST_SUITE_P(Variants, FloatKernelVariantTest, ::testing::ValuesIn(nimbo_test::AllFloatKernelVariants()),
                         nimbo_test::FloatKernelVariantName);

}  // namespace
