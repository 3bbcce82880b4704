/*
 * Tests the pixel kernels for resize, warp and row copies directly on raw byte buffers, with no
 * mats or device objects between. Small inputs have their results written out, so the fixed-point
 * rounding is pinned to the exact byte. Larger random inputs are checked against simpler calls of
 * the same kernels or against the CPU resize. Pixels are interleaved, and the images of a batch
 * lie one after another.
 */
#include "krn/device/arm/arm_mat_util.h"
#include "krn/device/cpu/cpu_mat_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace krni {
namespace {

typedef std::vector<uint8_t> Bytes;

// The standard fixes the mt19937 sequence, so a seed gives the same bytes on each platform.
Bytes Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(rng() & 0xFF);
    }
    return v;
}

TEST(ArmResizeTest, BilinearIsFixedPoint) {
    const Bytes src = {0, 100, 200, 255};
    Bytes dst(16);
    // Pixel centres are aligned and positions clamp at the edges. In the first row, column 1 lies
    // at 1.5 / 2 - 0.5 = 0.25, giving 25, and column 3 clamps to the last source pixel, 100.
    ResizeBilinearC1(src.data(), 1, 2, 2, dst.data(), 4, 4);
    EXPECT_EQ(dst, (Bytes{0, 25, 75, 100, 50, 72, 117, 139, 150, 167, 200, 216, 200, 214, 241, 255}));

    // 5 -> 3 columns: sources 0, 2, 3 with weights (1365, 683), (2048, 0),
    // (683, 1365). A source of one row gives that row's values.
    const Bytes row = {0, 100, 200, 50, 250};
    Bytes out(3);
    ResizeBilinearC1(row.data(), 1, 5, 1, out.data(), 3, 1);
    // The first value is 100 * 683 / 2048 = 33.3, and the last is (50 * 683 + 250 * 1365) / 2048 =
    // 183.3; both round down.
    EXPECT_EQ(out, (Bytes{33, 200, 183}));
    // And one column.
    Bytes column(3);
    // The same five bytes read as a column must give the same three results, so both directions
    // share their weights and rounding.
    ResizeBilinearC1(row.data(), 1, 1, 5, column.data(), 1, 3);
    EXPECT_EQ(column, out);
}

TEST(ArmResizeTest, NearestTakesTheLowerIndexAtOneHalf) {
    const Bytes two = {10, 20}, four = {10, 20, 30, 40};
    Bytes up(4), down(2);
    // Destination pixels sit at source positions -0.25, 0.25, 0.75 and 1.25, which pick 0, 0, 1
    // and 1. In the halving call below they sit at 0.5 and 2.5, and these ties go down to 0 and 2.
    ResizeNearestC1(two.data(), 1, 2, 1, up.data(), 4, 1);
    ResizeNearestC1(four.data(), 1, 4, 1, down.data(), 2, 1);
    EXPECT_EQ(up, (Bytes{10, 10, 20, 20}));
    EXPECT_EQ(down, (Bytes{10, 30}));
}

TEST(ArmResizeTest, ChannelsAndBatchesAreIndependentPlanes) {
    // A batch of two 3-channel images equals six 1-channel resizes of their planes.
    const int sw = 7, sh = 5, w = 4, h = 6;
    const Bytes src = Random(2 * sw * sh * 3, 1);
    for (bool bilinear : {true, false}) {
        Bytes dst(2 * w * h * 3);
        (bilinear ? ResizeBilinearC3 : ResizeNearestC3)(src.data(), 2, sw, sh, dst.data(), w, h);
        for (int b = 0; b < 2; ++b) {
            for (int k = 0; k < 3; ++k) {
                Bytes plane(sw * sh), expected(w * h);
                for (int i = 0; i < sw * sh; ++i) {
                    // Pulls channel k of image b out of the interleaved batch, so that the
                    // one-channel kernel can serve as reference.
                    plane[i] = src[(b * sw * sh + i) * 3 + k];
                }
                (bilinear ? ResizeBilinearC1 : ResizeNearestC1)(plane.data(), 1, sw, sh, expected.data(), w, h);
                for (int i = 0; i < w * h; ++i) {
                    ASSERT_EQ(dst[(b * w * h + i) * 3 + k], expected[i]) << bilinear << " " << b << " " << k;
                }
            }
        }
    }
}

// The vector passes (four channels) and the halving path (a source exactly
// twice the destination, odd widths leaving a tail) give the CPU device's
// fixed-point results.
TEST(ArmResizeTest, BilinearMatchesTheCpuDevice) {
    struct Size {
        int sw, sh, w, h;
    };
    // The first three sizes are exact halvings; width 5 leaves one pixel after a group of four.
    // 9x4 to 4x2 halves the height but not the width, and the 1x5 source has no second column to
    // blend with.
    const Size sizes[] = {{8, 6, 4, 3}, {10, 6, 5, 3}, {640, 480, 320, 240}, {7, 5, 4, 6},
                          {9, 4, 4, 2},  {1, 5, 3, 2},  {33, 17, 12, 40}};
    typedef void (*ArmResize)(const uint8_t*, int, int, int, uint8_t*, int, int);
    const ArmResize kernels[] = {ResizeBilinearC1, ResizeBilinearC2, ResizeBilinearC3, ResizeBilinearC4};
    for (const Size& size : sizes) {
        for (int channels = 1; channels <= 4; ++channels) {
            const Bytes src = Random(size_t(size.sw) * size.sh * channels, channels);
            Bytes dst(size_t(size.w) * size.h * channels), expected(dst.size());
            kernels[channels - 1](src.data(), 1, size.sw, size.sh, dst.data(), size.w, size.h);
            ResizeBilinear(src.data(), size.sw, size.sh, expected.data(), size.w, size.h, channels);
            // Equality is exact here: a difference of one means the two devices no longer round
            // alike.
            ASSERT_EQ(dst, expected) << size.sw << "x" << size.sh << " -> " << size.w << "x" << size.h << " C"
                                     << channels;
        }
    }
}

TEST(ArmResizeTest, YUVResizesEachPlane) {
    const Bytes src = Random(4 * 4 * 3 / 2, 2);
    for (bool bilinear : {true, false}) {
        // A 4x4 source has 16 luma bytes and then 2x2 chroma pairs, so chroma is resized as a
        // two-channel image of half the size, ending as one pair.
        Bytes dst(2 * 2 * 3 / 2), luma(4), chroma(2);
        (bilinear ? ResizeBilinearYUV420sp : ResizeNearestYUV420sp)(src.data(), 1, 4, 4, dst.data(), 2, 2);
        (bilinear ? ResizeBilinearC1 : ResizeNearestC1)(src.data(), 1, 4, 4, luma.data(), 2, 2);
        (bilinear ? ResizeBilinearC2 : ResizeNearestC2)(src.data() + 16, 1, 2, 2, chroma.data(), 1, 1);
        EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 4), luma);
        EXPECT_EQ(Bytes(dst.begin() + 4, dst.end()), chroma);
    }
}

TEST(ArmWarpTest, InterpolationTableSumsToOne) {
    const int16_t* t = WarpAffineInterTable();
    // A full weight of 32768 does not fit in int16_t, so cell 0 holds 32767 and the loop below
    // starts at cell 1.
    EXPECT_EQ(std::vector<int16_t>(t, t + 4), (std::vector<int16_t>{32767, 0, 0, 0}));
    for (int cell = 1; cell < 32 * 32; ++cell) {
        ASSERT_EQ(t[cell * 4] + t[cell * 4 + 1] + t[cell * 4 + 2] + t[cell * 4 + 3], 32768) << cell;
    }
    // Cell (0, 16): half the current and half the next column.
    EXPECT_EQ(std::vector<int16_t>(t + 64, t + 68), (std::vector<int16_t>{16384, 16384, 0, 0}));
}

TEST(ArmWarpTest, IdentityReproducesTheSource) {
    const float identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    const Bytes src = Random(2 * 5 * 7 * 3, 3);
    for (auto warp : {WarpAffineBilinearC3, WarpAffineNearestC3}) {
        Bytes dst(src.size());
        // The transform maps each pixel onto itself, so the odd border value must not show up
        // anywhere, in either image of the batch.
        warp(src.data(), 2, 7, 5, dst.data(), 7, 5, identity, 77.3f);
        EXPECT_EQ(dst, src);
    }
}

TEST(ArmWarpTest, HalfPixelShiftBlendsNeighboursAndTheBorder) {
    // The matrix maps source to destination, so destination column x reads source position x -
    // 0.5, halfway between columns x - 1 and x.
    const float shift[2][3] = {{1, 0, 0.5f}, {0, 1, 0}};
    const int w = 6, h = 3;
    const Bytes src = Random(w * h, 4);
    for (float border : {100.0f, 300.7f}) {
        Bytes dst(w * h);
        WarpAffineBilinearC1(src.data(), 1, w, h, dst.data(), w, h, shift, border);
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = &src[y * w];
            // Column 0 blends the border value itself, truncated after the first term.
            const int first = (static_cast<int>(16384.0f * border) + 16384 * s[0] + 16384) >> 15;
            EXPECT_EQ(dst[y * w], std::min(first, 255)) << border << " row " << y;
            for (int x = 1; x < w; ++x) {
                // Two weights of 16384 with rounding reduce to (a + b + 1) >> 1.
                ASSERT_EQ(dst[y * w + x], (s[x - 1] + s[x] + 1) >> 1) << "row " << y << " col " << x;
            }
        }
    }
    // Everything outside: the border byte (300 truncated, low 8 bits).
    const float far[2][3] = {{1, 0, 1000}, {0, 1, 1000}};
    Bytes dst(w * h);
    // Two channels at half the width keep the row at w bytes, so dst has the right size. The fill
    // byte is 300 - 256 = 44, without the cap that applies to blended pixels.
    WarpAffineBilinearC2(src.data(), 1, w / 2, h, dst.data(), w / 2, h, far, 300.7f);
    EXPECT_EQ(dst, Bytes(dst.size(), 44));
    WarpAffineNearestC2(src.data(), 1, w / 2, h, dst.data(), w / 2, h, far, 300.7f);
    EXPECT_EQ(dst, Bytes(dst.size(), 44));
}

TEST(ArmWarpTest, NonFiniteTransformsFillTheBorder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[2][3] = {{nan, 0, 0}, {0, 1e30f, 0}};
    const Bytes src = Random(16, 5);
    // The buffer starts at 1, so a pixel the kernel skipped would differ from the border value 9.
    Bytes dst(16, 1);
    WarpAffineBilinearC1(src.data(), 1, 4, 4, dst.data(), 4, 4, bad, 9.0f);
    for (uint8_t v : dst) {
        EXPECT_EQ(v, 9);
    }
}

TEST(ArmCopyTest, PaddingFramesTheRows) {
    const Bytes src = {1, 2, 3, 4};
    Bytes dst(16);
    // Two bytes per row, two rows, strides 2 and 4, one byte of padding on each side, filled with
    // 7.
    MatMemcpy2DWithPadding(src.data(), dst.data(), 2, 2, 2, 4, 1, 1, 1, 1, 7);
    EXPECT_EQ(dst, (Bytes{7, 7, 7, 7, 7, 1, 2, 7, 7, 3, 4, 7, 7, 7, 7, 7}));
    Bytes crop(2);
    // Copies a column one byte wide: the source steps by 2 and the destination by 1, which picks 2
    // and 4.
    MatMemcpy2D(src.data() + 1, crop.data(), 1, 2, 2, 1);
    EXPECT_EQ(crop, (Bytes{2, 4}));
}

}  // namespace
}  // namespace krni
