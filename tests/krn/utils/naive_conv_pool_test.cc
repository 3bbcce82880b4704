/*
 * Checks the plain-loop reference kernels for rounding, pooling and convolution with inputs small
 * enough to work out by hand. The rounding tests come first because the int8 convolution results
 * further down depend on the same half-away rule. Pooling is checked for window clipping, padding
 * and truncation, and float convolution is compared bit for bit with a direct loop written here.
 * The int8 tests then follow an accumulator through bias, scale, added input, activation and zero
 * points. The kernels write into buffers the tests size themselves, so the dims passed must agree
 * with the vectors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "krn/utils/naive_compute/naive_compute.h"

namespace {

using krni::bfp16_struct;
using krni::DimsVector;

// Copies the bit pattern and converts nothing, so 0x3F800000 becomes 1.0f. memcpy is the defined
// way to do this; reading the integer through a float pointer would break the aliasing rules.
float BitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// A fixed seed gives the same values on each run with a given standard library. Different seeds
// keep input, weight and bias from being copies of one sequence.
std::vector<float> RandomFloats(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(rng);
    return v;
}

TEST(NaiveRoundingTest, RoundsHalfAwayAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        int expected;
    };
    // Ties go away from zero (2.5 to 3, -2.5 to -3), and values past the range stop at -128 or
    // 127. NaN is expected at the upper limit, which a bare cast would not guarantee, since
    // converting NaN to an integer is undefined.
    for (const Case& c : {Case{2.5f, 3}, Case{-2.5f, -3}, Case{126.6f, 127}, Case{-300.0f, -128}, Case{nan, 127},
                          Case{0.49f, 0}, Case{-127.4f, -127}, Case{-127.6f, -128}}) {
        EXPECT_EQ(krni::float2int8(c.x), c.expected) << c.x;
    }
    // The unsigned form has the same tie rule, with negative values stopping at 0 and NaN at 255.
    for (const Case& c : {Case{-0.4f, 0}, Case{254.5f, 255}, Case{nan, 255}, Case{1.5f, 2}, Case{-7.0f, 0}}) {
        EXPECT_EQ(krni::float2uint8(c.x), c.expected) << c.x;
    }
    // 2.5, -1000 and 254.5 are all exact in half precision, so the conversion to half adds no
    // rounding of its own to these results.
    EXPECT_EQ(krni::half2int8(half_float::half(2.5f)), 3);
    EXPECT_EQ(krni::half2int8(half_float::half(-1000.0f)), -128);
    EXPECT_EQ(krni::half2uint8(half_float::half(254.5f)), 255);
}

// ---- pooling -----------------------------------------------------------------

TEST(NaivePoolingTest, WindowRules) {
    // int8 maximum starts at -127, so an all -128 window gives -127.
    {
        std::vector<int8_t> in(4, -128), out(1, 0);
        krni::NaivePooling<int8_t, int>(in.data(), out.data(), {1, 1, 2, 2}, {1, 1, 1, 1}, 2, 2, 2, 2, 0, 0, 0);
        EXPECT_EQ(out[0], -127);
    }
    // A window wholly in the padding gives 0, for maximum and for average,
    // float and int8 (no division by zero).
    for (int pool_type : {0, 1}) {
        // With pad 3 and a 2x2 kernel the single window covers rows and columns -3 and -2, while
        // the input starts at 0, so no cell is counted. The output starts at -1 to show that the 0
        // is really written.
        std::vector<float> in(4, 5.0f), out(1, -1.0f);
        krni::NaivePooling<float, float>(in.data(), out.data(), {1, 1, 2, 2}, {1, 1, 1, 1}, 1, 1, 2, 2, 3, 3,
                                         pool_type);
        EXPECT_EQ(out[0], 0.0f) << pool_type;
        std::vector<int8_t> in8(4, 5), out8(1, -1);
        krni::NaivePooling<int8_t, int>(in8.data(), out8.data(), {1, 1, 2, 2}, {1, 1, 1, 1}, 1, 1, 2, 2, 3, 3,
                                        pool_type);
        EXPECT_EQ(out8[0], 0) << pool_type;
        std::vector<float> in3(8, 5.0f), out3(1, -1.0f);
        // Padding of 3 on one axis alone is enough to empty the window, although the other two
        // axes lie fully inside the input.
        krni::NaivePooling3D<float, float>(in3.data(), out3.data(), {1, 1, 2, 2, 2}, {1, 1, 1, 1, 1}, 1, 1, 1, 2, 2, 2,
                                           3, 0, 0, pool_type);
        EXPECT_EQ(out3[0], 0.0f) << pool_type;
    }
    // Average at a corner with pad 1 and a 3x3 kernel counts only the 4 input cells.
    {
        std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8, 9}, out(9);
        krni::NaivePooling<float, float>(in.data(), out.data(), {1, 1, 3, 3}, {1, 1, 3, 3}, 1, 1, 3, 3, 1, 1, 1);
        EXPECT_EQ(out[0], 3.0f);          // (1 + 2 + 4 + 5) / 4
        EXPECT_EQ(out[4], 5.0f);          // full window
        EXPECT_EQ(out[1], 21.0f / 6.0f);  // top edge: 6 cells
        // The middle value is 6 here and not 5, so the corner sum is 1 + 2 + 4 + 6 = 13 and does
        // not divide evenly by 4.
        std::vector<int8_t> in8 = {1, 2, 3, 4, 6, 6, 7, 8, 9}, out8(9);
        krni::NaivePooling<int8_t, int>(in8.data(), out8.data(), {1, 1, 3, 3}, {1, 1, 3, 3}, 1, 1, 3, 3, 1, 1, 1);
        EXPECT_EQ(out8[0], 3);  // 13 / 4 truncated
    }
    // Bfloat16 results are truncated: the average 1.00520833 (0x3F80AAAA) keeps 0x3F80.
    {
        // 1.0078125 is the next bfloat16 after 1.0 (0x3F81). The average lies nearer to it than to
        // 1.0, so rounding to nearest would give 0x3F81 and the test can tell the two apart.
        std::vector<bfp16_struct> in = {1.0f, 1.0078125f, 1.0078125f}, out(1);
        krni::NaivePooling<bfp16_struct, float>(in.data(), out.data(), {1, 1, 1, 3}, {1, 1, 1, 1}, 1, 1, 1, 3, 0, 0, 1);
        EXPECT_EQ(out[0].w, 0x3F80);
    }
}

TEST(NaivePoolingTest, MaximumAndAverageOverPlanes) {
    // Two planes, 2x2 windows with stride 2 on 4x4: each plane is pooled on its own.
    std::vector<float> in(32);
    // Each value equals its index. The first window of plane 0 holds 0, 1, 4 and 5 (maximum 5,
    // average 2.5), and plane 1 gives the same results plus 16, so a read from the wrong plane
    // shows at once.
    for (int i = 0; i < 32; ++i) in[i] = static_cast<float>(i);
    std::vector<float> max_out(8), avg_out(8);
    krni::NaivePooling<float, float>(in.data(), max_out.data(), {1, 2, 4, 4}, {1, 2, 2, 2}, 2, 2, 2, 2, 0, 0, 0);
    krni::NaivePooling<float, float>(in.data(), avg_out.data(), {1, 2, 4, 4}, {1, 2, 2, 2}, 2, 2, 2, 2, 0, 0, 1);
    EXPECT_EQ(max_out, (std::vector<float>{5, 7, 13, 15, 21, 23, 29, 31}));
    EXPECT_EQ(avg_out, (std::vector<float>{2.5f, 4.5f, 10.5f, 12.5f, 18.5f, 20.5f, 26.5f, 28.5f}));

    // 3-D: one 2x2x2 window over 1..8.
    std::vector<int8_t> in3 = {1, 2, 3, 4, 5, 6, 7, 8}, out3(1);
    krni::NaivePooling3D<int8_t, int>(in3.data(), out3.data(), {1, 1, 2, 2, 2}, {1, 1, 1, 1, 1}, 2, 2, 2, 2, 2, 2, 0, 0,
                                      0, 0);
    EXPECT_EQ(out3[0], 8);
    // 36 / 8 is 4.5, which the half-away rule would turn into 5; the expected 4 shows that the
    // int8 average uses integer division.
    krni::NaivePooling3D<int8_t, int>(in3.data(), out3.data(), {1, 1, 2, 2, 2}, {1, 1, 1, 1, 1}, 2, 2, 2, 2, 2, 2, 0, 0,
                                      0, 1);
    EXPECT_EQ(out3[0], 4);  // 36 / 8 truncated
}

TEST(NaivePoolingTest, AdaptiveAverage) {
    // 5 rows to 3: windows [0,2), [1,4), [3,5).
    std::vector<float> in = {1, 2, 3, 4, 5}, out(3, -1.0f);
    // The windows start at i * 5 / 3 rounded down and end at (i + 1) * 5 / 3 rounded up, so they
    // overlap: row 1 counts in the first two and row 3 in the last two. The middle average is (2 +
    // 3 + 4) / 3 = 3.
    krni::NaiveAdaptivePooling<float, float>(in.data(), out.data(), {1, 1, 5, 1}, {1, 1, 3, 1}, 1);
    EXPECT_EQ(out, (std::vector<float>{1.5f, 3.0f, 4.5f}));
    // Three dims are (planes, H, W).
    std::vector<float> out3(3, -1.0f);
    krni::NaiveAdaptivePooling<float, float>(in.data(), out3.data(), {1, 5, 1}, {1, 3, 1}, 1);
    EXPECT_EQ(out3, out);
    // Only the average exists: pool type 0 leaves the output untouched.
    std::vector<float> untouched(3, -1.0f);
    krni::NaiveAdaptivePooling<float, float>(in.data(), untouched.data(), {1, 1, 5, 1}, {1, 1, 3, 1}, 0);
    EXPECT_EQ(untouched, (std::vector<float>(3, -1.0f)));
}

// ---- float convolution ---------------------------------------------------------

float Activate(float x, int type) {
    if (type == 1) return x > 0.0f ? x : 0.0f;
    if (type == 2) return x > 6.0f ? 6.0f : (x < 0.0f ? 0.0f : x);
    // Type 256 is x times the sigmoid of x. The result is compared bit for bit, so the form of the
    // expression matters: x / (1 + expf(-x)) is equal in mathematics but may differ in the last
    // bit. A type with no branch here, such as 0, returns x unchanged.
    if (type == 256) return x * (1.0f / (expf(-x) + 1.0f));
    return x;
}

TEST(NaiveConvTest, FloatMatchesDirectLoop) {
    const int n = 2, ic = 4, oc = 6, group = 2, h = 9, w = 8, k = 3, stride = 2, pad = 1, dilation = 2;
    // The dilated kernel spans 2 * (3 - 1) + 1 = 5 cells. That gives (9 + 2 - 4 - 1) / 2 + 1 = 4
    // rows and (8 + 2 - 4 - 1) / 2 + 1 = 3 columns, where the division 5 / 2 rounds down.
    const int oh = (h + 2 * pad - dilation * (k - 1) - 1) / stride + 1;
    const int ow = (w + 2 * pad - dilation * (k - 1) - 1) / stride + 1;
    const int icg = ic / group, ocg = oc / group;
    const std::vector<float> input = RandomFloats(n * ic * h * w, 1);
    const std::vector<float> weight = RandomFloats(oc * icg * k * k, 2);
    const std::vector<float> bias = RandomFloats(oc, 3);

    for (int activation : {0, 1, 2, 256}) {
        std::vector<float> expected(n * oc * oh * ow), actual(expected.size());
        for (int b = 0; b < n; ++b)
            for (int o = 0; o < oc; ++o)
                for (int y = 0; y < oh; ++y)
                    for (int x = 0; x < ow; ++x) {
                        // With 3 output channels per group, outputs 0 to 2 read input channels 0
                        // and 1, and outputs 3 to 5 read channels 2 and 3.
                        const int g = o / ocg;
                        float acc = 0.0f;
                        for (int ky = 0; ky < k; ++ky) {
                            // Both edges are reached: y = 0 gives rows -1, 1 and 3, and y = 3
                            // gives 5, 7 and 9, of which -1 and 9 lie outside the 9 rows. A
                            // skipped tap counts as zero.
                            const int iy = y * stride - pad + ky * dilation;
                            if (iy < 0 || iy >= h) continue;
                            for (int kx = 0; kx < k; ++kx) {
                                const int ix = x * stride - pad + kx * dilation;
                                if (ix < 0 || ix >= w) continue;
                                // Channels are the innermost loop on purpose: float addition is
                                // not associative, so summing in another order could change the
                                // last bits and fail the exact comparison.
                                for (int c = 0; c < icg; ++c) {
                                    // The weights are laid out as output channel, input channel
                                    // within the group, kernel row, kernel column, so c is not
                                    // offset by the group here, while the input index needs g *
                                    // icg.
                                    acc += input[((b * ic + g * icg + c) * h + iy) * w + ix] *
                                           weight[((o * icg + c) * k + ky) * k + kx];
                                }
                            }
                        }
                        // The bias goes in after all taps and before the activation; adding it
                        // first would change the rounding of the sum.
                        acc += bias[o];
                        expected[((b * oc + o) * oh + y) * ow + x] = Activate(acc, activation);
                    }
        krni::NaiveConv<float, float, float, float>(
            input.data(), actual.data(), weight.data(), bias.data(), {n, ic, h, w}, {n, oc, oh, ow}, stride, stride, k,
            k, pad, pad, group, dilation, activation, nullptr, 0, nullptr, 0, 0, nullptr, nullptr);
        // A comparison of bytes accepts no tolerance and even tells -0.0 from 0.0, so a change to
        // the loop order or the arithmetic on either side can fail here without being wrong in
        // value.
        EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(float))) << activation;
    }
}

TEST(NaiveConvTest, DepthwiseReadsOneChannel) {
    // Channel c holds c + 1 everywhere; a 3x3 all-ones kernel with pad 1 sums
    // the taps of that channel only: 4 at a corner, 9 in the middle.
    const int c = 3, h = 3, w = 3;
    std::vector<float> input(c * h * w), weight(c * 9, 1.0f), output(c * h * w);
    // Integer division by the plane size gives 1 for indices 0 to 8, 2 for 9 to 17 and 3 for 18 to
    // 26.
    for (int i = 0; i < c * h * w; ++i) input[i] = static_cast<float>(i / (h * w) + 1);
    // The group count equals the channel count, so each channel has one 3x3 kernel, and the null
    // bias adds nothing. If the channels were mixed, the first corner would be 4 * (1 + 2 + 3) =
    // 24 and not 4.
    krni::NaiveConv<float, float, float, float>(input.data(), output.data(), weight.data(), nullptr, {1, c, h, w},
                                                {1, c, h, w}, 1, 1, 3, 3, 1, 1, c, 1, 0, nullptr, 0, nullptr, 0, 0,
                                                nullptr, nullptr);
    for (int ch = 0; ch < c; ++ch) {
        EXPECT_EQ(output[ch * 9 + 0], 4.0f * (ch + 1));
        EXPECT_EQ(output[ch * 9 + 4], 9.0f * (ch + 1));
    }
}

TEST(NaiveConvTest, OneAndThreeDimensions) {
    // 1-D: kernel (1, 2, 3), pad 1, bias 1 over 1..5.
    std::vector<float> in1 = {1, 2, 3, 4, 5}, w1 = {1, 2, 3}, b1 = {1}, out1(5);
    // The kernel is applied without flipping: the first output is 0 * 1 + 1 * 2 + 2 * 3 + 1 = 9,
    // where a flipped kernel would give 5. The last is 4 * 1 + 5 * 2 + 1 = 15, with the padding
    // tap at zero.
    krni::NaiveConv1D<float, float, float, float>(in1.data(), out1.data(), w1.data(), b1.data(), {1, 1, 5}, {1, 1, 5},
                                                  1, 3, 1, 1, 1, 0, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(out1, (std::vector<float>{9, 15, 21, 27, 15}));

    // 3-D: a 2x2x2 all-ones kernel over 1..8 (sum 36) with a bias and ReLU.
    std::vector<float> in3 = {1, 2, 3, 4, 5, 6, 7, 8}, w3(8, 1.0f), out3(1);
    std::vector<float> b3 = {-30.0f};
    krni::NaiveConv3D<float, float, float, float>(in3.data(), out3.data(), w3.data(), b3.data(), {1, 1, 2, 2, 2},
                                                  {1, 1, 1, 1, 1}, 1, 1, 1, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, nullptr, 0,
                                                  0, nullptr, nullptr);
    EXPECT_EQ(out3[0], 6.0f);
    // The sum is now 36 - 40 = -4, which ReLU turns into 0. Were ReLU applied before the bias, the
    // result would stay at -4.
    b3[0] = -40.0f;
    krni::NaiveConv3D<float, float, float, float>(in3.data(), out3.data(), w3.data(), b3.data(), {1, 1, 2, 2, 2},
                                                  {1, 1, 1, 1, 1}, 1, 1, 1, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, nullptr, 0,
                                                  0, nullptr, nullptr);
    EXPECT_EQ(out3[0], 0.0f);
}

TEST(NaiveConvTest, Bfloat16ResultIsTruncated) {
    // 1.0 x 1.005859375 = 0x3F80C000: rounding would give 0x3F81, truncation keeps 0x3F80.
    const float weight = BitsToFloat(0x3F80C000);
    // The input is exactly 1.0, so the product equals the weight and the one loss of precision is
    // the final store. The weight stays a float because bfloat16 has no room for its low bits.
    bfp16_struct in(1.0f), out;
    krni::NaiveConv<bfp16_struct, float, float, bfp16_struct>(&in, &out, &weight, nullptr, {1, 1, 1, 1}, {1, 1, 1, 1},
                                                              1, 1, 1, 1, 0, 0, 1, 1, 0, nullptr, 0, nullptr, 0, 0,
                                                              nullptr, nullptr);
    EXPECT_EQ(out.w, 0x3F80);
    krni::NaiveConv3D<bfp16_struct, float, float, bfp16_struct>(&in, &out, &weight, nullptr, {1, 1, 1, 1, 1},
                                                                {1, 1, 1, 1, 1}, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1,
                                                                0, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(out.w, 0x3F80);
}

// ---- int8 convolution ------------------------------------------------------------

// Two output channels from one input channel through a 1x1 kernel: the
// accumulators are acc0 and acc1 (input 1, weights acc0 and acc1).
struct Int8Case {
    const char* name;
    std::vector<int8_t> weights;
    // One entry serves both channels and two entries give one per channel; the vector's size is
    // passed along as the count. The clip vector works the same way, and is empty where no limit
    // applies.
    std::vector<float> scale;
    std::vector<int8_t> clip;
    int activation;
    // 0 adds nothing, 1 adds the scaled second input before the activation and 2 adds it after.
    int fusion;
    std::vector<int8_t> expected;
};

TEST(NaiveConvTest, Int8ScalesClipAndFusion) {
    const int8_t input = 1;
    const int8_t add_input[2] = {6, 6};
    const float add_scale[2] = {1.0f, 1.0f};
    // Traced through: 10 * 0.25 = 2.5 rounds to 3. With fusion 1, -4 + 6 = 2 and -8 + 6 = -2,
    // which ReLU makes 0. With fusion 2, ReLU first makes both 0, and adding 6 gives 6 twice.
    const Int8Case cases[] = {
        {"one scale for all", {10, 10}, {0.5f}, {}, 0, 0, {5, 5}},
        {"scale per channel", {10, 10}, {0.5f, 0.25f}, {}, 0, 0, {5, 3}},
        {"clip per channel", {10, 10}, {1.0f}, {3, 7}, 2, 0, {3, 7}},
        {"one clip for all", {10, 10}, {1.0f}, {5}, 2, 0, {5, 5}},
        {"clip floors at 0", {-10, 2}, {1.0f}, {5}, 2, 0, {0, 2}},
        {"add before relu", {-4, -8}, {1.0f}, {}, 1, 1, {2, 0}},
        {"add after relu", {-4, -8}, {1.0f}, {}, 1, 2, {6, 6}},
    };
    for (const Int8Case& c : cases) {
        int8_t output[2] = {0, 0};
        krni::NaiveConv<int8_t, int8_t, int, int8_t>(&input, output, c.weights.data(), nullptr, {1, 1, 1, 1},
                                                     {1, 2, 1, 1}, 1, 1, 1, 1, 0, 0, 1, 1, c.activation, c.scale.data(),
                                                     static_cast<int>(c.scale.size()), c.clip.data(),
                                                     static_cast<int>(c.clip.size()), c.fusion, add_input, add_scale);
        EXPECT_EQ(output[0], c.expected[0]) << c.name;
        EXPECT_EQ(output[1], c.expected[1]) << c.name;
    }

    // 3-D int8: bias, scale and ReLU; activation 2 has no clipped branch there.
    const int32_t bias[1] = {-3};
    const float scale[1] = {0.5f};
    const int8_t w[1] = {10};
    int8_t out3 = 0;
    // The bias is in accumulator units and goes in before scaling; scaling first would give 10 *
    // 0.5 - 3 = 2.
    krni::NaiveConv3D<int8_t, int8_t, int, int8_t>(&input, &out3, w, bias, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, 1, 1, 1, 1,
                                                   1, 1, 0, 0, 0, 1, 1, 1, 1, 0, scale, 1, 0, nullptr, nullptr);
    EXPECT_EQ(out3, 4);  // (10 - 3) * 0.5 = 3.5 -> 4
}

TEST(NaiveConvTest, Int8ZeroPointForms) {
    // 3x3 input 1..9, 3x3 weights of 2 with weight zero point 1 (effective 1),
    // input zero point 2, pad 1, output zero point 5.
    std::vector<int8_t> input = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<int8_t> weight(9, 2);
    const int8_t wzp = 1, izp = 2, ozp = 5;
    const float scale = 1.0f;
    // Every tap at input zero point: -(sum of (w - wzp) * izp) = -18.
    const int32_t correction = -18;

    std::vector<int8_t> plain(9), corrected(9);
    krni::NaiveConvBias<int8_t, int8_t, int, int8_t>(input.data(), plain.data(), weight.data(), nullptr, {1, 1, 3, 3},
                                                     {1, 1, 3, 3}, 1, 1, 3, 3, 1, 1, 1, 1, 0, &scale, 1, &wzp, 1, &izp,
                                                     1, &ozp, 1, nullptr, 0, 0, nullptr, nullptr, nullptr);
    // The longer argument list takes the precomputed correction ahead of the clip pointer. The
    // correction covers all nine taps, so at a corner the five padding taps must count as the
    // input zero point: 12 + 5 * 2 - 18 = 4, the same as 12 - 4 * 2 over the four real cells.
    krni::NaiveConvBias<int8_t, int8_t, int, int8_t>(
        input.data(), corrected.data(), weight.data(), nullptr, {1, 1, 3, 3}, {1, 1, 3, 3}, 1, 1, 3, 3, 1, 1, 1, 1, 0,
        &scale, 1, &wzp, 1, &izp, 1, &ozp, 1, &correction, nullptr, 0, 0, nullptr, nullptr, nullptr);
    // Corner: (1 + 2 + 4 + 5) - 4 * 2 = 4, + 5. Centre: 45 - 9 * 2 = 27, + 5.
    EXPECT_EQ(plain[0], 9);
    EXPECT_EQ(plain[4], 32);
    EXPECT_EQ(plain, corrected);

    // Fusion 1 adds (a - za) * s before the activation; the clipped branch
    // skips the output zero point.
    const int8_t add = 10, add_zp = 4;
    const float add_scale = 0.5f;
    const int8_t clip = 100;
    std::vector<int8_t> fused(9), clipped(9);
    // Without padding the output is a single cell, so just element 0 is checked. The added input
    // gives (10 - 4) * 0.5 = 3, ReLU leaves 30 as it is, and the output zero point makes it 35.
    krni::NaiveConvBias<int8_t, int8_t, int, int8_t>(input.data(), fused.data(), weight.data(), nullptr, {1, 1, 3, 3},
                                                     {1, 1, 1, 1}, 1, 1, 3, 3, 0, 0, 1, 1, 1, &scale, 1, &wzp, 1, &izp,
                                                     1, &ozp, 1, nullptr, 0, 1, &add, &add_scale, &add_zp);
    EXPECT_EQ(fused[0], 27 + 3 + 5);
    // The sum 30 is well under the limit of 100, so the clip itself changes nothing and the
    // difference from the ReLU result is the output zero point alone.
    krni::NaiveConvBias<int8_t, int8_t, int, int8_t>(input.data(), clipped.data(), weight.data(), nullptr, {1, 1, 3, 3},
                                                     {1, 1, 1, 1}, 1, 1, 3, 3, 0, 0, 1, 1, 2, &scale, 1, &wzp, 1, &izp,
                                                     1, &ozp, 1, &clip, 1, 1, &add, &add_scale, &add_zp);
    EXPECT_EQ(clipped[0], 27 + 3);
}

}  // namespace
