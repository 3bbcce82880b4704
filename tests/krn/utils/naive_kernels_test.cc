/*
 * Checks reference kernels for fully connected layers, axis permutation, channel-to-space
 * reorganisation, int8 quantisation and colour conversion, mostly against results small enough to
 * work out by hand. The kernels write through raw pointers, so the tests size the output buffers
 * and pass shapes and the lengths of scale and zero-point arrays beside the data. Where hand
 * results are impractical, a second route is the reference: another converter for the permutation,
 * a round trip for reorganisation, and OpenCV, within a small tolerance, for random images.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "krn/utils/data_format_converter.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace {

using krni::bfp16_struct;

// ---- fully connected ------------------------------------------------------------

TEST(NaiveFCTest, FloatBfloat16AndInt8) {
    // K = 3 (dims 1..3 flattened), two outputs, two batches.
    const std::vector<float> input = {1, 2, 3, -1, 0, 2};
    const std::vector<float> weight = {1, 0, -1, 0.5f, 0.5f, 0.5f};
    const std::vector<float> bias = {10, 20};
    std::vector<float> out(4);
    // Weights hold one row per output, inputs one row per batch. Batch 0, output 0 is 1 * 1 + 2 *
    // 0 + 3 * -1 = -2, and bias 10 makes it 8; batch 1, output 1 is (-1 + 0 + 2) * 0.5 = 0.5, and
    // bias 20 makes it 20.5.
    krni::NaiveFC<float>(input.data(), out.data(), weight.data(), bias.data(), {2, 3, 1, 1}, {2, 2});
    EXPECT_EQ(out, (std::vector<float>{8, 23, 7, 20.5f}));
    // A null bias counts as zero, so the results drop by exactly 10 and 20.
    krni::NaiveFC<float>(input.data(), out.data(), weight.data(), nullptr, {2, 3}, {2, 2});
    EXPECT_EQ(out, (std::vector<float>{-2, 3, -3, 0.5f}));

    // The expected values fit the 8 significant bits of bfloat16 (20.5 is 10100.1 in binary), so
    // exact comparison holds. The bias stays float even here.
    std::vector<bfp16_struct> in16(input.begin(), input.end()), w16(weight.begin(), weight.end()), out16(4);
    krni::NaiveFC<bfp16_struct>(in16.data(), out16.data(), w16.data(), bias.data(), {2, 3}, {2, 2});
    EXPECT_EQ(float(out16[1]), 23.0f);
    EXPECT_EQ(float(out16[3]), 20.5f);

    const std::vector<int8_t> in8 = {1, 2, 3}, w8 = {1, 1, 1, 2, 2, 2};
    const std::vector<int32_t> bias8 = {1, 0};
    const float one_scale = 0.25f;
    std::vector<int8_t> out8(2);
    krni::NaiveFC(in8.data(), out8.data(), w8.data(), &one_scale, 1, bias8.data(), {1, 3}, {1, 2});
    EXPECT_EQ(out8, (std::vector<int8_t>{2, 3}));  // 7 / 4 = 1.75, 12 / 4 = 3
}

TEST(NaiveFCTest, ZeroPointsPerInputChannel) {
    // Input (1, 2, 2): channel 0 holds 3, 3 and channel 1 holds 5, 5. With
    // zero points (3, 5) every input term is zero, so only the bias remains;
    // indexing zero points by element instead of channel would not cancel.
    const std::vector<int8_t> input = {3, 3, 5, 5}, weight = {1, 2, 3, 4, 4, 3, 2, 1};
    const std::vector<int8_t> izp = {3, 5}, wzp = {0}, ozp = {-2, 7};
    const std::vector<float> scale = {1.0f, 0.5f};
    const std::vector<int32_t> bias = {4, 4};
    std::vector<int8_t> out(2);
    // The three counts before the shapes are the lengths of the weight, input and output
    // zero-point arrays. Output 1 is 4 * 0.5 + 7 = 9: the output zero point is added after
    // scaling, as adding it first would give (4 + 7) * 0.5.
    krni::NaiveFCBias(input.data(), out.data(), weight.data(), scale.data(), 2, bias.data(), wzp.data(), izp.data(),
                      ozp.data(), 1, 2, 2, {1, 2, 2}, {1, 2});
    EXPECT_EQ(out, (std::vector<int8_t>{2, 9}));

    // Weight zero point 1 and input zero point 0: (w - 1) . x.
    const std::vector<int8_t> izp0 = {0}, wzp1 = {1}, ozp0 = {0};
    // A scale count of 1 makes both outputs use scale[0] = 1.0; taking 0.5 for output 1 would give
    // 10 instead of 20.
    krni::NaiveFCBias(input.data(), out.data(), weight.data(), scale.data(), 1, nullptr, wzp1.data(), izp0.data(),
                      ozp0.data(), 1, 1, 1, {1, 2, 2}, {1, 2});
    EXPECT_EQ(out, (std::vector<int8_t>{0 * 3 + 1 * 3 + 2 * 5 + 3 * 5, 3 * 3 + 2 * 3 + 1 * 5 + 0 * 5}));
}

// ---- data movement ----------------------------------------------------------------

TEST(NaivePermuteTest, NCHWToNHWC) {
    const int n = 2, c = 3, h = 2, w = 4;
    std::vector<float> input(n * c * h * w);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i);
    std::vector<float> permuted(input.size()), expected(input.size());
    // The shape is that of the output; the stride lists belong to the input and then the output.
    // With input strides {24, 8, 4, 1} and order {0, 2, 3, 1}, the last output index walks input
    // axis 1, so output (0, 0, 0, 1) reads flat input 8.
    krni::NaivePermute<float>(static_cast<int>(input.size()), {n, h, w, c}, input.data(), {0, 2, 3, 1},
                              {c * h * w, h * w, w, 1}, {h * w * c, w * c, c, 1}, 4, permuted.data());
    krni::DataFormatConverter::ConvertFromNCHWToNHWCFloat(input.data(), expected.data(), n, c, h, w);
    EXPECT_EQ(permuted, expected);

    std::vector<int8_t> in8 = {1, 2, 3, 4, 5, 6}, out8(6);
    krni::NaivePermute<int8_t>(6, {3, 2}, in8.data(), {1, 0}, {3, 1}, {2, 1}, 2, out8.data());
    EXPECT_EQ(out8, (std::vector<int8_t>{1, 4, 2, 5, 3, 6}));
}

TEST(NaiveReorgTest, ChannelsToSpaceAndBack) {
    // Mode 0, stride 2, (1, 4, 1, 1) forward: channel j goes to (0, 0, j / 2, j % 2).
    std::vector<float> in = {10, 11, 12, 13}, out(4, -1.0f);
    // After the input come width, height, channels, batch, stride, the forward flag and the mode.
    // With a single output channel both modes give the same result, so this case cannot tell them
    // apart.
    krni::NaiveReorg(in.data(), 1, 1, 4, 1, 2, 1, 0, out.data());
    EXPECT_EQ(out, (std::vector<float>{10, 11, 12, 13}));

    // Both modes round-trip on (2, 8, 2, 3) and differ from each other.
    const int w = 3, h = 2, c = 8, b = 2;
    // Eight channels at stride 2 leave two output channels, the fewest at which the modes can
    // place elements differently.
    std::vector<float> big(b * c * h * w);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i);
    std::vector<float> space0(big.size()), space1(big.size()), back(big.size());
    for (int mode : {0, 1}) {
        std::vector<float>& space = mode == 0 ? space0 : space1;
        krni::NaiveReorg(big.data(), w, h, c, b, 2, 1, mode, space.data());
        // The way back takes the same width, height and channels as the way forward: they describe
        // the tensor with many channels in both directions, not the input of the call.
        krni::NaiveReorg(space.data(), w, h, c, b, 2, 0, mode, back.data());
        EXPECT_EQ(back, big) << mode;
    }
    // Element (0, 1, 0, 0) (flat 6): mode 0 sends it to channel 1 of the
    // spatial tensor, mode 1 to column 1 of channel 0.
    EXPECT_EQ(space0[24], 6.0f);
    EXPECT_EQ(space1[1], 6.0f);
    // Mode 1, channel 1 of (1, 4, 1, 1): c2 = 0, offset 1 -> column 1.
    krni::NaiveReorg(in.data(), 1, 1, 4, 1, 2, 1, 1, out.data());
    EXPECT_EQ(out, (std::vector<float>{10, 11, 12, 13}));

    // An unknown mode writes nothing.
    std::vector<float> untouched(4, -1.0f);
    krni::NaiveReorg(in.data(), 1, 1, 4, 1, 2, 1, 7, untouched.data());
    EXPECT_EQ(untouched, (std::vector<float>(4, -1.0f)));
}

// ---- quantisation -------------------------------------------------------------------

TEST(NaiveQuantTest, ScalesAndZeroPoints) {
    struct Case {
        float x, scale;
        int8_t zero_point;
        int8_t expected;
    };
    // 2.5 becomes 3 and -2.5 becomes -3, so halves round away from zero, and 200 - 3 = 197
    // saturates at 127. A zero scale gives 0 without adding the zero point, as the last case shows
    // with its zero point of 9.
    for (const Case& c : {Case{1.25f, 0.5f, 0, 3}, Case{100.0f, 0.0f, 0, 0}, Case{-1.25f, 0.5f, 0, -3},
                          Case{126.4f, 1.0f, -3, 123}, Case{200.0f, 1.0f, -3, 127}, Case{5.0f, 0.0f, 9, 0}}) {
        int8_t q = 99;
        krni::NaiveQuantBias(&c.x, &c.scale, &c.zero_point, 1, &q, {1, 1});
        EXPECT_EQ(q, c.expected) << c.x << " / " << c.scale << " + " << int(c.zero_point);
        if (c.zero_point == 0) {
            krni::NaiveQuant(&c.x, &c.scale, 1, &q, {1, 1});
            EXPECT_EQ(q, c.expected) << c.x;
        }
    }

    const int8_t ten = 10, zp = 10;
    const float scale = 0.5f;
    float f = -1.0f;
    krni::NaiveDequantBias(&ten, &scale, &zp, 1, &f, {1});
    EXPECT_EQ(f, 0.0f);

    // Per-channel scales and zero points over (2, 2, 2): channel from dims[1].
    const std::vector<float> scales = {0.5f, 2.0f};
    const std::vector<int8_t> zps = {0, 1};
    // Channel 1 holds 3, 5 in the first batch and 1, 1 in the second. Its 3 becomes 3 * 2 = 6
    // without a zero point and (3 - 1) * 2 = 4 with zero point 1.
    const std::vector<int8_t> q = {2, 4, 3, 5, -2, -4, 1, 1};
    std::vector<float> dq(8), dqb(8);
    krni::NaiveDequant(q.data(), scales.data(), 2, dq.data(), {2, 2, 2});
    krni::NaiveDequantBias(q.data(), scales.data(), zps.data(), 2, dqb.data(), {2, 2, 2});
    EXPECT_EQ(dq, (std::vector<float>{1, 2, 6, 10, -1, -2, 2, 2}));
    EXPECT_EQ(dqb, (std::vector<float>{1, 2, 4, 8, -1, -2, 0, 0}));
    std::vector<int8_t> rq(8);
    krni::NaiveQuantBias(dqb.data(), scales.data(), zps.data(), 2, rq.data(), {2, 2, 2});
    EXPECT_EQ(rq, q);
}

// ---- colour ---------------------------------------------------------------------------

TEST(NaiveColorTest, Gray) {
    // In BGR order these are white, red and blue. Read as RGB the last two trade places, and so do
    // the expected 76 and 29.
    const uint8_t bgr[] = {255, 255, 255, 0, 0, 255, 255, 0, 0};
    uint8_t gray[3];
    krni::NaiveBGROrBGRAToGray(bgr, gray, 1, 3, 3);
    EXPECT_EQ(gray[0], 255);
    EXPECT_EQ(gray[1], 76);  // pure red: 76.245 truncated
    EXPECT_EQ(gray[2], 29);  // pure blue
    krni::NaiveRGBOrRGBAToGray(bgr, gray, 1, 3, 3);
    EXPECT_EQ(gray[1], 29);
    EXPECT_EQ(gray[2], 76);
    const uint8_t bgra[] = {0, 0, 255, 7, 255, 255, 255, 0};
    krni::NaiveBGROrBGRAToGray(bgra, gray, 1, 2, 4);
    EXPECT_EQ(gray[0], 76);
    EXPECT_EQ(gray[1], 255);
}

// Four-byte pixels go four at a time: every byte equals the pixel-by-pixel
// formula (single-precision blue product, double sum, truncation), here on a
// lattice through every channel value and a tail of three pixels.
TEST(NaiveColorTest, FourBytePixelsMatchThePixelFormula) {
    std::vector<uint8_t> bgra, rgb;
    for (int b = 0; b < 256; b += 3)
        for (int g = 0; g < 256; g += 5)
            for (int r = 0; r < 256; r += 7) {
                bgra.insert(bgra.end(), {uint8_t(b), uint8_t(g), uint8_t(r), 9});
                rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
            }
    // The lattice has 86 * 52 * 37 = 165464 pixels, a multiple of four, so these three alone form
    // the tail. New step sizes must keep that count divisible by four.
    bgra.insert(bgra.end(), {255, 255, 255, 0, 1, 2, 3, 4, 254, 0, 128, 7});
    rgb.insert(rgb.end(), {255, 255, 255, 3, 2, 1, 128, 0, 254});
    const int count = static_cast<int>(rgb.size() / 3);
    std::vector<uint8_t> four(count), three(count);
    krni::NaiveBGROrBGRAToGray(bgra.data(), four.data(), 1, count, 4);
    krni::NaiveRGBOrRGBAToGray(rgb.data(), three.data(), 1, count, 3);
    EXPECT_EQ(four, three);
    std::vector<uint8_t> rgba(bgra.size());
    for (size_t i = 0; i < bgra.size(); i += 4) {
        // The alpha bytes stay 0 here but are mostly 9 in bgra, so equal results also show that
        // the fourth byte plays no part.
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
    }
    krni::NaiveRGBOrRGBAToGray(rgba.data(), four.data(), 1, count, 4);
    EXPECT_EQ(four, three);
}

TEST(NaiveColorTest, GrayNearOpenCV) {
    cv::Mat bgr(17, 23, CV_8UC3);
    cv::randu(bgr, 0, 256);
    cv::Mat expected;
    cv::cvtColor(bgr, expected, cv::COLOR_BGR2GRAY);
    // The kernel gets no row stride, so it needs rows without gaps, which a freshly allocated Mat
    // has.
    cv::Mat gray(bgr.rows, bgr.cols, CV_8UC1);
    krni::NaiveBGROrBGRAToGray(bgr.data, gray.data, bgr.rows, bgr.cols, 3);
    EXPECT_LE(cv::norm(gray, expected, cv::NORM_INF), 1.0);
}

// A 2x2 NV12/NV21 image of one luma value and one chroma pair.
std::vector<uint8_t> ConvertBlock(uint8_t y, uint8_t first, uint8_t second, bool nv12, int channel) {
    // The four luma bytes come first, then the chroma pair that all four pixels share, which is
    // why returning one pixel is enough.
    const uint8_t yuv[6] = {y, y, y, y, first, second};
    std::vector<uint8_t> out(4 * channel);
    krni::NaiveYUVToBGROrBGRA(yuv, out.data(), channel, 2, 2, nv12);
    return std::vector<uint8_t>(out.begin(), out.begin() + channel);
}

TEST(NaiveColorTest, YUVToBGR) {
    using Pixel = std::vector<uint8_t>;
    EXPECT_EQ(ConvertBlock(16, 128, 128, true, 3), (Pixel{0, 0, 0}));
    // Luma 235 gives 253, not 255; the tolerance of 3 in NV12NearOpenCV leaves room for a gap of
    // that size.
    EXPECT_EQ(ConvertBlock(235, 128, 128, true, 3), (Pixel{253, 253, 253}));
    EXPECT_EQ(ConvertBlock(235, 128, 128, true, 4), (Pixel{253, 253, 253, 255}));
    // Chroma above 240 acts as 240.
    EXPECT_EQ(ConvertBlock(120, 250, 60, true, 3), ConvertBlock(120, 240, 60, true, 3));
    EXPECT_EQ(ConvertBlock(120, 60, 250, true, 3), ConvertBlock(120, 60, 240, true, 3));
    // NV21 swaps the roles of U and V.
    EXPECT_EQ(ConvertBlock(120, 200, 60, false, 3), ConvertBlock(120, 60, 200, true, 3));
    EXPECT_NE(ConvertBlock(120, 200, 60, true, 3), ConvertBlock(120, 60, 200, true, 3));
    // U pushes blue, V pushes red.
    const Pixel blueish = ConvertBlock(120, 200, 128, true, 3);
    EXPECT_GT(blueish[0], blueish[2]);
}

TEST(NaiveColorTest, YUVOddSizeStaysInsideThePlanes) {
    // 3x3 NV12 with planes of exactly 9 and 3 bytes: only the top-left 2x2
    // block is converted; the last row and column stay as they were.
    std::vector<uint8_t> yuv(9 + 3, 16);
    yuv[9] = yuv[10] = 128;
    std::vector<uint8_t> out(9 * 3, 77);
    krni::NaiveYUVToBGROrBGRA(yuv.data(), out.data(), 3, 3, 3, true);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const uint8_t want = (i < 2 && j < 2) ? 0 : 77;
            EXPECT_EQ(out[(i * 3 + j) * 3], want) << i << "," << j;
        }
    }
}

TEST(NaiveColorTest, NV12NearOpenCV) {
    const int h = 8, w = 10;
    cv::Mat yuv(h * 3 / 2, w, CV_8UC1);
    // The upper bound of randu is exclusive, so luma spans 16 to 235 and chroma 16 to 240, below
    // the point where chroma is clamped. The even size puts every pixel in a full 2x2 block.
    cv::randu(yuv.rowRange(0, h), 16, 236);
    cv::randu(yuv.rowRange(h, h * 3 / 2), 16, 241);
    cv::Mat expected;
    cv::cvtColor(yuv, expected, cv::COLOR_YUV2BGR_NV12);
    cv::Mat bgr(h, w, CV_8UC3);
    krni::NaiveYUVToBGROrBGRA(yuv.data, bgr.data, 3, h, w, true);
    EXPECT_LE(cv::norm(bgr, expected, cv::NORM_INF), 3.0);
}

}  // namespace
