/*
 * Checks the int8 kernels by exact equality with plain scalar results. The product tests draw
 * random int8 data, lay the weights out as the kernel reads them, run it and recompute each output
 * as an int64 sum that is scaled in float and narrowed; the depthwise test takes NaiveConv as its
 * reference. The element-wise and layout tests use literal inputs that can be worked out by hand.
 * Some weight layouts come from the library's packers and others are written here byte by byte, so
 * a layout change can affect both.
 */
#include "krn/device/arm/acc/compute/compute_int8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "krn/device/arm/arm_util.h"
#include "krn/utils/naive_compute/naive_compute.h"
#include "krn/utils/random_data_utils.h"

namespace {

std::vector<int8_t> RandomI8(size_t n) {
    std::vector<int8_t> v(n);
    krni::InitRandom(v.data(), n, int8_t(-128), int8_t(127));
    return v;
}

// One output through GemmInt8UnitN8Naive with a reduction of 1 (input 1,
// weight 0), so acc = bias and v = bias * scale.
int8_t Epilogue(int32_t bias, float scale, long relu, const int8_t* add = nullptr, float add_scale = 1.0f,
                int8_t relu6 = 127) {
    // A block for eight outputs and one input holds 32 bytes of int32 biases, then eight weights:
    // 8 * (1 + 4) = 40. The zero fill sets the weights and the biases of lanes 1 to 7.
    int8_t block[40] = {};
    std::memcpy(block, &bias, 4);
    const int8_t in = 1;
    int8_t out = 0;
    krni::GemmInt8UnitN8Naive(1, 1, 1, &in, 1, block, &out, 1, &scale, relu, add, &add_scale, &relu6);
    return out;
}

TEST(ArmInt8Test, RequantisationEpilogue) {
    // Halves round away from zero: 5 * 0.5 = 2.5 gives 3 and -2.5 gives -3. Values outside int8
    // saturate, so 300 gives 127 and -300 gives -128.
    struct Case {
        int32_t acc;
        float scale;
        // 2 clamps to 0..relu6, so 150.2 becomes 100. 1 clamps the finished sum, so -2 + 1.5 =
        // -0.5 gives 0. -1 clamps before the addition, so max(-2, 0) + 1.5 = 1.5 gives 2.
        long relu;
        int8_t add;
        bool with_add;
        int expect;
    } cases[] = {
        {5, 0.5f, 0, 0, false, 3},     {-5, 0.5f, 0, 0, false, -3},     {1274, 0.1f, 0, 0, false, 127},
        {300, 1.0f, 0, 0, false, 127}, {-300, 1.0f, 0, 0, false, -128}, {1502, 0.1f, 2, 0, false, 100},
        {-3, 1.0f, 2, 0, false, 0},    {50, 1.0f, 2, 0, false, 50},     {-2, 1.0f, -1, 1, true, 2},
        {-2, 1.0f, 1, 1, true, 0},     {-7, 1.0f, 1, 0, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Epilogue(c.acc, c.scale, c.relu, c.with_add ? &c.add : nullptr, 1.5f, 100), c.expect)
            << c.acc << " relu " << c.relu;
    }
}

TEST(ArmInt8Test, GemmUnitsMatchInt64Reference) {
    for (long k8 : {1, 3, 4}) {
        const int ic = int(k8 * 8), oc = 8;
        const std::vector<int8_t> src = RandomI8(4 * ic), w = RandomI8(oc * ic);
        // Weights are grouped by four outputs and 16 inputs, 64 bytes a group, so an odd k8 rounds
        // up: k8 = 3 needs 2 * 2 * 64 = 256 bytes. The last 64 bytes are slack.
        std::vector<int8_t> packed((oc / 4) * ((k8 + 1) / 2) * 64 + 64);
        krni::PackINT8Weight(w.data(), packed.data(), 0, ic, oc, 1, 1);
        std::vector<int32_t> bias(oc);
        std::vector<float> scale(oc);
        for (int o = 0; o < oc; ++o) {
            bias[o] = o * 100 - 300;
            scale[o] = 0.001f * (o + 1);
        }
        std::vector<int8_t> dst(4 * oc);
        GemmInt8(dst.data(), src.data(), nullptr, packed.data(), bias.data(), scale.data(), k8, ic, oc, 0, nullptr,
                 nullptr, nullptr);
        for (int r = 0; r < 4; ++r)
            for (int o = 0; o < oc; ++o) {
                // With at most 32 inputs the products add up to no more than 32 * 128 * 128 =
                // 524288, so float(acc) is exact and the result can be compared with EXPECT_EQ.
                int64_t acc = bias[o];
                for (int i = 0; i < ic; ++i) acc += int64_t(src[r * ic + i]) * w[o * ic + i];
                EXPECT_EQ(dst[r * oc + o], krni::float2int8(float(acc) * scale[o])) << k8 << " " << r << " " << o;
            }
    }

    // N8 blocks through the drivers: m 6 rows, n 11 channels, kc 5.
    const int m = 6, n = 11, kc = 5, blocks = 2;
    const std::vector<int8_t> in = RandomI8(m * kc), w = RandomI8(n * kc), add = RandomI8(m * 12);
    // A block takes 8 * (5 + 4) = 72 bytes. The zero fill stays in place for lanes 11 to 15, which
    // have no channel.
    std::vector<int8_t> packed(blocks * 8 * (kc + 4), 0);
    std::vector<int32_t> bias(16, 0);
    for (int o = 0; o < n; ++o) {
        bias[o] = 7 * o - 30;
        // Output 9 lands in block 1, lane 1: its bias at byte 72 + 4 = 76, its weight for input 2
        // at 72 + 32 + 16 + 1 = 121.
        int8_t* b = packed.data() + (o / 8) * 8 * (kc + 4);
        std::memcpy(b + (o % 8) * 4, &bias[o], 4);
        for (int k = 0; k < kc; ++k) b[32 + 8 * k + o % 8] = w[o * kc + k];
    }
    std::vector<float> scale(16, 0.05f), add_scale(16, 0.5f);
    std::vector<int8_t> out(m * 12, 0);
    Q8GemmContext ctx = {kc, kc,           n, 16,         in.data(),        kc,     packed.data(), out.data(),
                         12, scale.data(), 0, add.data(), add_scale.data(), nullptr};
    // Six rows split into 4 + 2 and eleven channels into 8 + 3, so both kinds of remainder occur.
    ComputeQ8Gemm(&ctx, m, n, 4, 8);
    // The same through the indirect path: one tap per pixel, rows by offset.
    std::vector<int32_t> indirection(8);
    // Entries are offsets into the input, so row 2 is 10. The list is filled up from six to eight
    // entries, a multiple of the tile height, with -1 instead of offsets past the input.
    for (int i = 0; i < 8; ++i) indirection[i] = i < m ? i * kc : -1;
    const std::vector<int8_t> zero(kc, 0);
    std::vector<int8_t> out2(m * 12, 0);
    krni::Q8ConvContext cctx = {1,
                                kc,
                                kc,
                                m,
                                8,
                                n,
                                16,
                                indirection.data(),
                                packed.data(),
                                out2.data(),
                                12,
                                scale.data(),
                                0,
                                add.data(),
                                add_scale.data(),
                                zero.data(),
                                in.data(),
                                nullptr};
    ComputeQ8Conv(&cctx, m, n, 4, 8);
    for (int i = 0; i < m; ++i)
        for (int o = 0; o < n; ++o) {
            int64_t acc = bias[o];
            for (int k = 0; k < kc; ++k) acc += int64_t(in[i * kc + k]) * w[o * kc + k];
            // The addend joins in float before the single rounding; rounding the two terms
            // separately could be off by one.
            const float v = float(acc) * 0.05f + float(add[i * 12 + o]) * 0.5f;
            EXPECT_EQ(out[i * 12 + o], krni::float2int8(v));
            EXPECT_EQ(out2[i * 12 + o], out[i * 12 + o]);
        }

    // An indirection entry of -1 reads the zero row: the bias alone.
    int32_t missing[4] = {-1, -1, -1, -1};
    int8_t lone = 0;
    // The packed weights are random, but the row read is all zero, so bias[0] = -30 alone leaves
    // -30 * 0.05 = -1.5 to round.
    krni::IndirectConvInt8UnitN8Naive(1, 1, kc, 1, missing, packed.data(), &lone, 1, scale.data(), 0, nullptr, nullptr,
                                      zero.data(), in.data(), nullptr);
    EXPECT_EQ(lone, krni::float2int8(float(bias[0]) * 0.05f));
}

// Output row y reads input rows 2y - 1 to 2y + 1. Rows 1 and 2 end at 3 and 5, but row 3 would
// need row 7 of an input that stops at 6, so it belongs to the border.
TEST(ArmInt8Test, DepthwiseMatchesNaiveConv) {
    // 8 channels, 3x3, stride 2, pad 1 on 7x6, against NaiveConv's int8 form.
    const int c = 8, ih = 7, iw = 6, k = 3, s = 2, pad = 1, oh = 4, ow = 3;
    const std::vector<int8_t> in = RandomI8(c * ih * iw), w = RandomI8(c * k * k);
    std::vector<int32_t> bias(c);
    std::vector<float> scale(c);
    for (int i = 0; i < c; ++i) {
        bias[i] = 40 * i - 150;
        scale[i] = 0.01f + 0.002f * i;
    }
    std::vector<int8_t> ref(c * oh * ow);
    krni::NaiveConv<int8_t, int8_t, int, int8_t>(in.data(), ref.data(), w.data(), bias.data(), {1, c, ih, iw},
                                                 {1, c, oh, ow}, s, s, k, k, pad, pad, c, 1, 0, scale.data(), c,
                                                 nullptr, 0, 0, nullptr, nullptr);
    std::vector<int8_t> q(c * ih * iw), wt(k * k * c), out(c * oh * ow), unpacked(c * oh * ow);
    krni::PackNHWC4(q.data(), in.data(), ih * iw, c);
    // Weights move from one plane per channel to eight channels side by side per tap: channel 2,
    // tap 4 goes from index 22 to 34.
    for (int ch = 0; ch < c; ++ch)
        for (int p = 0; p < k * k; ++p) wt[p * c + ch] = w[ch * k * k + p];
    // Interior: output columns 1..2 and rows 1..2 have windows inside the input.
    DepthwiseConvI8(q.data(), out.data(), wt.data(), bias.data(), scale.data(), iw * c, ow * c, ih, iw, oh, ow, c, 1,
                    ow, 1, 3, k, s, pad);
    krni::UnpackNHWC4(unpacked.data(), out.data(), oh * ow, c);
    EXPECT_EQ(unpacked, ref);
}

TEST(ArmInt8Test, ElementWiseAndConverters) {
    std::vector<int8_t> v = {-5, 0, 7, -128, 127, 3};
    ReluInt8(v.data(), v.data(), 6);
    EXPECT_EQ(v, (std::vector<int8_t>{0, 0, 7, 0, 127, 3}));
    std::vector<int8_t> r6 = {-5, 120, 7, 100}, out(4);
    const int8_t limit[2] = {6, 100};
    Relu6Int8(out.data(), r6.data(), limit, 2, 2);
    EXPECT_EQ(out, (std::vector<int8_t>{0, 100, 6, 100}));

    const int8_t a[2] = {10, -20}, b[2] = {4, 4};
    const float ds[2] = {1.0f, 2.0f}, as[2] = {0.5f, 0.25f}, bs[2] = {1.0f, 1.0f};
    int8_t sum[2];
    // Each input is scaled first and the output scale multiplies the sum: (10 * 0.5 + 4) * 1 = 9
    // and (-20 * 0.25 + 4) * 2 = -2.
    krni::MatrixAddInt8(sum, a, b, ds, as, bs, 2, 1);
    EXPECT_EQ(sum[0], 9);
    EXPECT_EQ(sum[1], -2);

    // 5 channels, hw 2: 10 of the 16 floats written, lanes 5-7 untouched.
    const std::vector<int8_t> q = {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0};
    // q interleaves eight lanes per position while f holds planes of four lanes: channel 4 of
    // position 1 is q[12] = 10 and goes to f[12] = 10 * 0.5 = 5.
    const float scale[5] = {1, 1, 1, 1, 0.5f};
    std::vector<float> f(16, -9.0f);
    krni::Int8ToFloat(f.data(), q.data(), scale, 1, 5, 2);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[4], 6.0f);
    EXPECT_EQ(f[8], 2.5f);
    EXPECT_EQ(f[12], 5.0f);
    for (int i : {9, 10, 11, 13, 14, 15}) EXPECT_EQ(f[i], -9.0f);
    // The way back multiplies by the inverse scale, 2 for 0.5. The 99 fill reveals a write to a
    // lane without a channel.
    std::vector<int8_t> back(16, 99);
    krni::FloatToInt8(back.data(), f.data(), std::vector<float>{1, 1, 1, 1, 2}.data(), 1, 5, 2);
    for (int i : {0, 1, 2, 3, 4, 8, 9, 10, 11, 12}) EXPECT_EQ(back[i], q[i]) << i;
    EXPECT_EQ(back[5], 99);

    const int8_t src[3] = {1, -2, 3}, w[6] = {1, 1, 1, 2, 2, 2};
    const int32_t gb[2] = {10, -10};
    const float gs[2] = {0.5f, 1.0f};
    int8_t gv[2];
    GemvInt8(gv, src, w, gb, gs, 3, 2);
    EXPECT_EQ(gv[0], 6);  // (10 + 2) * 0.5
    EXPECT_EQ(gv[1], -6);
}

TEST(ArmInt8Test, SdotWeightBlocks) {
    // ic 5 (ic4 2), 1x1: blocks of 8 hold 64 bytes, a block of 4 holds 32.
    for (int oc : {12, 13, 4}) {
        const int ic = 5, ic4 = 2;
        std::vector<int8_t> w(oc * ic);
        // Values run from 1 to at most 65, so they are distinct, fit int8 and differ from the zero
        // fill; a misplaced weight cannot match by chance.
        for (size_t i = 0; i < w.size(); ++i) w[i] = int8_t(i + 1);
        std::vector<int8_t> dst(((oc + 7) / 8) * 8 * ic4 * 4 + 64, 0);
        krni::PackSDOTINT8Weight(w.data(), dst.data(), oc, ic, 1, 1);
        // A remainder of 5 to 7 outputs takes a padded block of 8, one of 1 to 4 a block of 4: oc
        // 13 gives 16, oc 12 gives 8 and oc 4 gives 0.
        const int o8 = 8 * ((oc + 3) / 8);
        for (int o = 0; o < oc; ++o)
            for (int i = 0; i < ic; ++i) {
                // Output 9, input 4 lies at 64 + 32 + 4 = 100 for oc 13, but at 64 + 16 + 4 = 84
                // for oc 12, where it falls in the block of 4.
                const size_t at = o < o8 ? (o / 8) * ic4 * 32 + (i / 4) * 32 + 4 * (o % 8) + i % 4
                                         : (o8 / 8) * ic4 * 32 + (i / 4) * 16 + 4 * (o - o8) + i % 4;
                EXPECT_EQ(dst[at], w[o * ic + i]) << oc << " " << o << " " << i;
            }
    }
}

}  // namespace
