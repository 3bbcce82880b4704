/*
 * Checks the ARM helpers one by one on small arrays: the four-lane float vector, the packers
 * between planar and blocked layouts, the weight converters, int8 quantisation and the colour
 * conversions. Inputs are mostly counting sequences, so an element in the wrong place shows up as
 * a wrong value. Expected results are literal values, the output of the general format converter,
 * or a loop that spells out the layout's index formula. Destinations are often filled with a
 * marker first, which shows whether padding was cleared or left alone.
 */
#include "krn/device/arm/arm_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/utils/data_format_converter.h"

namespace {

using half_float::half;
using krni::bfp16_struct;
using krni::Float4;

// Builds a float from its bit pattern, for values that are awkward as literals, such as the NaN
// 0x7F800001. Copying the bytes avoids the undefined behaviour of reading an integer through a
// float pointer.
float FromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Consecutive whole numbers are distinct and exact in float at these sizes, so results can be
// compared with ==.
std::vector<float> Iota(size_t n, float start = 1.0f) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

TEST(Float4Test, MaxMinFollowTheComparison) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Lane 0 has the NaN in a and lane 1 has it in b. A comparison with NaN is false, and the
    // vector then takes b: max gives 1 in lane 0 but NaN in lane 1, so the order of the arguments
    // matters.
    const Float4 a(nan, 1.0f, -0.0f, 2.0f), b(1.0f, nan, 0.0f, -3.0f);
    const Float4 mx = Float4::max(a, b), mn = Float4::min(a, b);
    EXPECT_EQ(mx[0], 1.0f);
    EXPECT_TRUE(std::isnan(mx[1]));
    EXPECT_TRUE(std::signbit(mx[2]) == false);  // -0 > 0 is false: b
    EXPECT_EQ(mx[3], 2.0f);
    EXPECT_EQ(mn[0], 1.0f);
    EXPECT_TRUE(std::isnan(mn[1]));
    EXPECT_EQ(mn[3], -3.0f);
    // Both work on the sign bit, not by comparing with or subtracting from zero: abs clears it
    // even on -0 and NaN, and neg turns 0 into -0.
    const Float4 ab = Float4::abs(Float4(-1.5f, -0.0f, 2.0f, -nan)), ng = Float4::neg(Float4(1.0f, 0.0f, -2.0f, 3.0f));
    EXPECT_EQ(ab[0], 1.5f);
    EXPECT_FALSE(std::signbit(ab[1]));
    EXPECT_TRUE(std::isnan(ab[3]) && !std::signbit(ab[3]));
    EXPECT_EQ(ng[0], -1.0f);
    EXPECT_TRUE(std::signbit(ng[1]));
    EXPECT_EQ(ng[2], 2.0f);
    // bfp16 round trip through the vector truncates like the scalar type.
    const bfp16_struct in[4] = {FromBits(0x3F808000), -1.00390625f, 3.0f, -0.0f};
    bfp16_struct out[4];
    // The inputs already hold bfloat16 values, so widening, multiplying by one and narrowing again
    // must change nothing, the sign of -0 included.
    Float4::save(out, Float4::load(in) * Float4(1.0f));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].w, in[i].w);
    EXPECT_EQ(float(bfp16_struct(FromBits(0x3F808000))), 1.0f);
    // Dropping the low 16 bits moves a value towards zero, so -1.00390625 becomes -1 and not a
    // larger magnitude.
    EXPECT_EQ(float(bfp16_struct(-1.00390625f)), -1.0f);
    Float4 r0(0, 1, 2, 3), r1(4, 5, 6, 7), r2(8, 9, 10, 11), r3(12, 13, 14, 15);
    krni::transpose_4x4<Float4>(&r0, &r1, &r2, &r3);
    // The transpose works in place through the four pointers: lane 1 of row 0 now has what was
    // lane 0 of row 1, and lane 2 of row 3 what was lane 3 of row 2.
    EXPECT_EQ(r0[1], 4.0f);
    EXPECT_EQ(r3[2], 11.0f);
}

TEST(ArmPackTest, PackC4PadsAndUnpackRestores) {
    const std::vector<float> src = Iota(6);
    std::vector<float> packed(8, 99.0f), back(6);
    // The arguments are two positions, then three channels. Position 0 collects 1, 3 and 5 from
    // the three planes, and the fourth lane is written as 0 over the 99 marker.
    krni::PackC4<float, float>(packed.data(), src.data(), 2, 3);
    EXPECT_EQ(packed, (std::vector<float>{1, 3, 5, 0, 2, 4, 6, 0}));
    krni::UnpackC4<float, float>(back.data(), packed.data(), 2, 3);
    EXPECT_EQ(back, src);
}

// Every packer against the reference converter or a loop over the layout
// table, on channel counts that leave partial blocks.
TEST(ArmPackTest, LayoutsMatchTheReference) {
    for (size_t c : {1, 3, 4, 5, 8, 13}) {
        // Channels are rounded up to whole blocks: 5 channels take 8 in both layouts, 13 take 16,
        // and 1 takes 4 or 8.
        const size_t hw = 7, c4 = (c + 3) / 4 * 4, c8 = (c + 7) / 8 * 8;
        const std::vector<float> src = Iota(2 * c * hw);
        // The marker -1 differs from the zeros in ref, so a packer that skips its padding lanes
        // fails the comparison.
        std::vector<float> packed(2 * c4 * hw, -1.0f), ref(2 * c4 * hw), back(2 * c * hw);
        krni::PackFloatBlob(packed.data(), src.data(), 2, c, hw);
        krni::DataFormatConverter::ConvertFromNCHWToNCHW4Float(const_cast<float*>(src.data()), ref.data(), 2, c, 1, hw);
        EXPECT_EQ(packed, ref) << c;
        krni::UnpackFloatBlob(back.data(), packed.data(), 2, c, hw);
        EXPECT_EQ(back, src) << c;

        // NHWC source and destination.
        std::vector<float> nhwc(c * hw), from_nhwc(c4 * hw, -1.0f), to_nhwc(c * hw);
        // Lays out the first batch by hand with the channels innermost; the packers below are
        // checked against this and the first half of ref.
        for (size_t ch = 0; ch < c; ++ch)
            for (size_t s = 0; s < hw; ++s) nhwc[s * c + ch] = src[ch * hw + s];
        krni::PackC4FromNHWC<float, float>(from_nhwc.data(), nhwc.data(), hw, c);
        EXPECT_TRUE(std::equal(from_nhwc.begin(), from_nhwc.end(), ref.begin())) << c;
        krni::UnpackC4ToNHWC<float, float>(to_nhwc.data(), from_nhwc.data(), hw, c);
        EXPECT_EQ(to_nhwc, nhwc);

        // Half blocks of eight.
        std::vector<half> h8(c8 * hw, half(-1.0f));
        std::vector<float> f_back(c * hw);
        krni::PackCX<float, half>(h8.data(), src.data(), hw, c);
        // For 13 channels, channel 9 at position 2 lands at 1 * 7 * 8 + 2 * 8 + 1 = 73. The loop
        // runs to c8, so it also checks that the unused lanes are zero.
        for (size_t ch = 0; ch < c8; ++ch)
            for (size_t s = 0; s < hw; ++s)
                EXPECT_EQ(float(h8[(ch / 8) * hw * 8 + s * 8 + ch % 8]), ch < c ? src[ch * hw + s] : 0.0f);
        krni::UnpackCX<half, float>(f_back.data(), h8.data(), hw, c);
        EXPECT_TRUE(std::equal(f_back.begin(), f_back.end(), src.begin()));

        // Int8 NHWC4 against the reference, and both unpackers.
        std::vector<int8_t> i8(c * hw), q(c4 * hw, 0x55), qref(c4 * hw), u1(c * hw), u2(c * hw);
        // The cast wraps, so 580 becomes 68. As 7 is odd, values repeat only after 256 elements,
        // more than the 91 used here.
        for (size_t i = 0; i < i8.size(); ++i) i8[i] = int8_t(i * 7 - 50);
        krni::PackNHWC4(q.data(), i8.data(), hw, c);
        krni::DataFormatConverter::ConvertFromNCHWToNHWC4Int8(i8.data(), qref.data(), 1, c, hw);
        EXPECT_EQ(q, qref);
        krni::UnpackNHWC4(u1.data(), q.data(), hw, c);
        // This unpacker takes channels before positions, the reverse of the one above.
        krni::UnpackHWC4ToCHW(u2.data(), q.data(), c, hw);
        EXPECT_EQ(u1, i8);
        EXPECT_EQ(u2, i8);
    }
}

TEST(ArmPackTest, NHWC4FromNHWCClearsPadding) {
    const int8_t src[6] = {1, 2, 3, 4, 5, 6};
    // The 0xFF fill shows that the fourth byte of each position is really written as zero.
    std::vector<int8_t> dst(8, int8_t(0xFF)), back(6);
    krni::PackNHWC4FromNHWC(dst.data(), src, 2, 3);
    EXPECT_EQ(dst, (std::vector<int8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
    krni::UnpackNHWC4ToNHWC(back.data(), dst.data(), 2, 3);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), src));
}

TEST(ArmPackTest, ElementConversionsAndPredicates) {
    // float -> bfp16 truncates while packing.
    const float f[2] = {FromBits(0x3F808000), -1.00390625f};
    // Four elements are needed although two channels go in, because a block is filled up to four
    // lanes.
    bfp16_struct b[4];
    float wide[4];
    krni::PackC4<float, bfp16_struct>(b, f, 1, 2);
    krni::PackC4<bfp16_struct, float>(wide, b, 1, 2);
    EXPECT_EQ(wide[0], 1.0f);
    EXPECT_EQ(wide[1], -1.0f);
    EXPECT_EQ(wide[2], 0.0f);
    // half -> float exact, float -> half truncating.
    const half h[2] = {half::FromBits(0x0001), half::FromBits(0x7C00)};
    krni::PackC4<half, float>(wide, h, 1, 2);
    // Bits 0x0001 are the smallest subnormal half, 2^-24, and 0x7C00 is positive infinity.
    EXPECT_EQ(wide[0], std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::isinf(wide[1]) && wide[1] > 0);
    // The cases, in order: 65519 is cut to the largest half, 65504; 65536 overflows to infinity;
    // 2^-25 is below the smallest subnormal and becomes 0; -0 keeps its sign; a NaN stays a NaN.
    const float to_half[5] = {65519.0f, 65536.0f, std::ldexp(1.0f, -25), -0.0f, FromBits(0x7F800001)};
    half hh[8];
    krni::PackC8<float, half>(hh, to_half, 1, 5);
    EXPECT_EQ(hh[0].bits(), 0x7BFF);
    EXPECT_EQ(hh[1].bits(), 0x7C00);
    EXPECT_EQ(hh[2].bits(), 0x0000);
    EXPECT_EQ(hh[3].bits(), 0x8000);
    EXPECT_TRUE(std::isnan(float(hh[4])));
    EXPECT_EQ(hh[5].bits(), 0);

    // Packed and planar data coincide only with a single position and full blocks: two positions
    // interleave the channels, and six channels need padding. For half the block is eight, so four
    // channels are not enough.
    EXPECT_TRUE(krni::FloatBlobCanIgnorePack(8, 1));
    EXPECT_FALSE(krni::FloatBlobCanIgnorePack(8, 2));
    EXPECT_FALSE(krni::FloatBlobCanIgnorePack(6, 1));
    EXPECT_TRUE(krni::HalfBlobCanIgnorePack(8, 1));
    EXPECT_FALSE(krni::HalfBlobCanIgnorePack(4, 1));

    krni::BlobHandle handle;
    char block[16];
    handle.base = block;
    handle.bytes_offset = 12;
    EXPECT_EQ(krni::GetBlobHandlePtr(handle), block + 12);
}

TEST(ArmPackTest, QuantiseAndDequantise) {
    // With unit scales the results show rounding and clamping alone: halves go away from zero, 2.5
    // to 3 and -2.5 to -3, and 300 and -300 stop at 127 and -128.
    const float src[4] = {2.5f, -2.5f, 300.0f, -300.0f};
    const float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t q[4] = {9, 9, 9, 9};
    // Four channels of one position.
    krni::PackCAndQuant(q, src, 1, 4, scale);
    EXPECT_EQ(std::vector<int>(q, q + 4), (std::vector<int>{3, -3, 127, -128}));
    const int8_t in[4] = {-4, 0, 0, 0};
    const float s[1] = {0.5f}, bias[1] = {1.0f};
    float out[1];
    // The stored value is scaled first and the bias added after: -4 * 0.5 + 1 = -1. One channel is
    // written, though the input block has four lanes.
    krni::UnpackAndDequant(out, in, 1, 1, s, bias);
    EXPECT_EQ(out[0], -1.0f);
}

TEST(ArmPackTest, UnpackC4WithStride) {
    const std::vector<float> src = Iota(5 * 6);
    std::vector<float> packed(8 * 6), out(5 * 20, -1.0f);
    krni::PackC4<float, float>(packed.data(), src.data(), 6, 5);
    // Unpacks five channels of 2x3 into planes 20 floats apart with rows 10 apart, so channel 1,
    // row 1 starts at 30. The gaps must keep their -1, as checked at index 3 just past the first
    // row.
    krni::UnpackC4WithStride(out.data(), packed.data(), 2, 3, 20, 10, 5);
    for (int ch = 0; ch < 5; ++ch)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(out[ch * 20 + y * 10 + x], src[ch * 6 + y * 3 + x]);
    EXPECT_EQ(out[3], -1.0f);
}

TEST(ArmWeightTest, ConvertersFollowTheLayoutTable) {
    // GOIHW16 (input lane as row, output lane as column) on odd channel
    // counts: 2 groups of ic 5, oc 3.
    const int group = 2, ic = 10, oc = 6, kh = 3, kw = 2, gic = 5, goc = 3, gic4 = 2, p_n = kh * kw;
    const std::vector<float> w = Iota(size_t(oc) * gic * p_n);
    std::vector<float> a(size_t(group) * gic4 * p_n * 16, -1.0f);
    krni::ConvertWeightsFromGOIHWToGOIHW16(w.data(), a.data(), group, ic, oc, kh, kw);
    // For g = 1, o = 2, i = 4, p = 3 the packed index is 192 + 96 + 48 + 0 + 2 = 338 and the
    // source index is (5 * 5 + 4) * 6 + 3 = 177.
    for (int g = 0; g < group; ++g)
        for (int o = 0; o < goc; ++o)
            for (int i = 0; i < gic; ++i)
                for (int p = 0; p < p_n; ++p)
                    EXPECT_EQ(a[g * gic4 * p_n * 16 + (i / 4) * p_n * 16 + p * 16 + (i % 4) * 4 + o],
                              w[((g * goc + o) * gic + i) * p_n + p]);
    EXPECT_EQ(a[3], -1.0f);  // padding output lane left as it was

    // Group 2, one weight per group: index 0 of each 16-float block.
    const float two[2] = {7.0f, 8.0f};
    std::vector<float> g16(32, 0.0f);
    // Groups never share a block, so the second group's weight starts at 16 instead of the next
    // lane. The sum of 15 shows that nothing else was written.
    krni::ConvertWeightsFromGOIHWToGOIHW16(two, g16.data(), 2, 2, 2, 1, 1);
    EXPECT_EQ(g16[0], 7.0f);
    EXPECT_EQ(g16[16], 8.0f);
    EXPECT_EQ(std::accumulate(g16.begin(), g16.end(), 0.0f), 15.0f);

    // GIOHW -> GOHWI16 and OI3HW -> OHW12 by the table.
    const int dic = 5, doc = 3, khkw = kh * kw, ic4 = 2, oc4 = 1;
    const std::vector<float> dw = Iota(size_t(dic) * doc * khkw);
    std::vector<float> gohwi(size_t(oc4) * ic4 * khkw * 16, 0.0f);
    krni::ConvertWeightsFromGIOHWToGOHWI16(dw.data(), gohwi.data(), 1, dic, doc, kh, kw);
    // Here the kernel position is outside the input block, the reverse of the first layout: i = 4,
    // o = 1, p = 2 goes to 64 + 16 + 1 = 81.
    for (int i = 0; i < dic; ++i)
        for (int o = 0; o < doc; ++o)
            for (int p = 0; p < khkw; ++p) EXPECT_EQ(gohwi[p * ic4 * 16 + i * 4 + o], dw[(i * doc + o) * khkw + p]);
    const std::vector<float> c3 = Iota(size_t(5) * 3 * khkw);
    std::vector<float> ohw12(size_t(2) * khkw * 12, 0.0f);
    krni::ConvertWeightsFromOI3HWToOHW12(c3.data(), ohw12.data(), 3, 5, kh, kw);
    // Three input rows of four output lanes make the 12. Output 4 opens a second block: with i = 1
    // and p = 2 it sits at 72 + 24 + 4 = 100.
    for (int o = 0; o < 5; ++o)
        for (int i = 0; i < 3; ++i)
            for (int p = 0; p < khkw; ++p)
                EXPECT_EQ(ohw12[(o / 4) * khkw * 12 + p * 12 + i * 4 + o % 4], c3[(o * 3 + i) * khkw + p]);
}

TEST(ArmWeightTest, C4ToC8InPlace) {
    // ic 5, oc 8: two output blocks of four become one of eight.
    const int ic = 5, oc = 8, ic4 = 2;
    const std::vector<float> c4 = Iota(size_t(ic4) * 2 * 16);
    // The conversion overwrites its input, so c4 keeps the original for comparison.
    std::vector<float> w = c4;
    ASSERT_EQ(krni::ConvertWeightsC4ToC8(w.data(), ic, oc), 0);
    // Lane o = 5, i = 6 moves from 3 * 16 + 2 * 4 + 1 = 57 to 32 + 2 * 8 + 5 = 53. Running i to 8
    // covers the padding lanes, which move too.
    for (int o = 0; o < 8; ++o)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(w[(i / 4) * 32 + (i % 4) * 8 + o], c4[((o / 4) * ic4 + i / 4) * 16 + (i % 4) * 4 + o % 4]);
    // An odd number of output blocks does not fit: refused, weights kept.
    std::vector<bfp16_struct> odd(32, bfp16_struct(1.0f));
    // Three outputs fill one block of four, which has no partner to form a block of eight.
    EXPECT_EQ(krni::ConvertWeightsC4ToC8(odd.data(), 8, 3), -1);
    for (const auto& v : odd) EXPECT_EQ(float(v), 1.0f);
}

TEST(ArmWeightTest, PackINT8Weight) {
    const int8_t w3[3] = {5, -6, 7};
    std::vector<int8_t> dst(64, 9);
    krni::PackINT8Weight(w3, dst.data(), 0, 3, 1, 1, 1);
    EXPECT_EQ(dst[0], 5);
    EXPECT_EQ(dst[1], -6);
    EXPECT_EQ(dst[2], 7);
    for (int i = 3; i < 64; ++i) EXPECT_EQ(dst[i], 0) << i;
    // ic 5 rounds to 8 per kernel position: 2x2 kernel, K = 32, oc 5.
    const int ic = 5, oc = 5, kh = 2, kw = 2, icr = 8, k16 = 32;
    std::vector<int8_t> w(oc * ic * kh * kw);
    for (size_t i = 0; i < w.size(); ++i) w[i] = int8_t(i + 1);
    std::vector<int8_t> out(2 * 4 * k16, 9);
    krni::PackINT8Weight(w.data(), out.data(), 0, ic, oc, kh, kw);
    for (int o = 0; o < oc; ++o)
        for (int i = 0; i < ic; ++i)
            for (int p = 0; p < kh * kw; ++p) {
                // Input channels are innermost within a kernel position, padded from 5 to 8, and
                // the 32 bytes are split into runs of 16. For o = 4, i = 3, p = 2, d is 19 and the
                // byte is at 128 + 64 + 3 = 195.
                const int d = p * icr + i;
                EXPECT_EQ(out[(o / 4) * 4 * k16 + (d / 16) * 64 + (o % 4) * 16 + d % 16], w[(o * ic + i) * 4 + p]);
            }
    EXPECT_EQ(out[5], 0);  // channel 5 of position 0 is padding
}

TEST(ArmColourTest, NV21IsNV12WithChromaSwapped) {
    const int h = 2, w = 4;
    std::vector<uint8_t> nv12(w * h * 3 / 2), nv21;
    // The largest value is 40 + 17 * 11 = 227, so nothing wraps and the bytes all differ.
    for (size_t i = 0; i < nv12.size(); ++i) nv12[i] = uint8_t(40 + 17 * i);
    nv21 = nv12;
    // The first 8 bytes are luma and stay; swapping starts at the two chroma pairs behind them.
    for (int i = w * h; i < int(nv21.size()); i += 2) std::swap(nv21[i], nv21[i + 1]);
    std::vector<uint8_t> a(w * h * 3), b(w * h * 3), ga(w * h), gb(w * h);
    krni::NV12ToBGR(nv12.data(), a.data(), h, w);
    krni::NV21ToBGR(nv21.data(), b.data(), h, w);
    EXPECT_EQ(a, b);
    krni::BGRToGray(a.data(), ga.data(), h, w);
    std::vector<uint8_t> rgb(a);
    // Exchanging the outer two bytes of each pixel turns BGR into RGB, so both grey conversions
    // see the same colours and must agree exactly.
    for (int i = 0; i < w * h; ++i) std::swap(rgb[i * 3], rgb[i * 3 + 2]);
    krni::RGBToGray(rgb.data(), gb.data(), h, w);
    EXPECT_EQ(ga, gb);
}

}  // namespace
