/*
 * Converts small tensors between plain and packed memory layouts, and from int8 and int64 to
 * float, and checks where the values land. Sources mostly hold running numbers, so a value in the
 * wrong slot differs from the expected one. The expected positions come from index formulas
 * written out in the tests, and round trips then confirm the way back. Destinations often start
 * with a fill that the source lacks, which tells a slot written with zero from a slot left alone;
 * the conversions differ on this for padding.
 */
#include "krn/utils/data_format_converter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using krni::DataFormatConverter;

// Neighbouring values differ and the default start of 1 keeps zero out of the data, so a zero in a
// result can only be padding. The counts used here are small enough for a float to hold each
// number exactly.
std::vector<float> Iota(size_t n, float start = 1.0f) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = start + static_cast<float>(i);
    return v;
}

// Index of a value in the packed layout, where channels are stored in blocks of four and the four
// values of one position lie side by side. With channel = 5 and hw = 15, the value at n = 1, c =
// 4, p = 2 is at (1 * 8 + 4 * 1) * 15 + 4 * 2 + 0 = 188. A c from the channel count up to the
// rounded count addresses a padding slot.
size_t NC4HW4Offset(int n, int c, int p, int channel, int hw) {
    const int c4 = (channel + 3) / 4 * 4;
    return (static_cast<size_t>(n) * c4 + 4 * (c / 4)) * hw + 4 * p + c % 4;
}

TEST(DataFormatConverterTest, NC4HW4RoundTrip) {
    // The counts cover a partly filled block (1, 3), whole blocks (4, 8) and a second block with a
    // single channel in it (5).
    for (int channel : {1, 3, 4, 5, 8}) {
        const int num = 2, height = 3, width = 5, hw = height * width;
        const int c4 = (channel + 3) / 4 * 4;
        std::vector<float> src = Iota(static_cast<size_t>(num) * channel * hw);
        // The packed buffer needs room for the rounded channel count: five channels take the space
        // of eight. No source value is -7, so a slot the conversion skips is noticed.
        std::vector<float> packed(static_cast<size_t>(num) * c4 * hw, -7.0f), back(src.size(), -7.0f);
        ASSERT_EQ(DataFormatConverter::ConvertFromNCHWToNCHW4Float(src.data(), packed.data(), num, channel, height,
                                                                   width, false),
                  0);
        for (int n = 0; n < num; ++n) {
            for (int c = 0; c < c4; ++c) {
                for (int p = 0; p < hw; ++p) {
                    // Padding channels must be overwritten with zero; the fill may not survive
                    // there.
                    const float want = c < channel ? src[(static_cast<size_t>(n) * channel + c) * hw + p] : 0.0f;
                    ASSERT_EQ(packed[NC4HW4Offset(n, c, p, channel, hw)], want) << channel << " " << c << " " << p;
                }
            }
        }
        ASSERT_EQ(
            DataFormatConverter::ConvertFromNCHW4ToNCHWFloat(packed.data(), back.data(), num, channel, height, width),
            0);
        EXPECT_EQ(back, src) << channel;

        // Half moves the same 16-bit patterns.
        std::vector<short> src16(src.begin(), src.end()), packed16(packed.size(), -7), back16(src.size());
        DataFormatConverter::ConvertFromNCHWToNCHW4Half(src16.data(), packed16.data(), num, channel, height, width,
                                                        false);
        DataFormatConverter::ConvertFromNCHW4ToNCHWHalf(packed16.data(), back16.data(), num, channel, height, width);
        EXPECT_EQ(std::vector<short>(packed.begin(), packed.end()), packed16);
        EXPECT_EQ(back16, src16);
    }
}

TEST(DataFormatConverterTest, NC4HW4FromRowInterleavedSource) {
    // transpose: the source is ordered n, y, c, x; the result must equal the
    // plain call on the NCHW reordering of that source.
    const int num = 2, channel = 5, height = 3, width = 4;
    const std::vector<float> nycx = Iota(static_cast<size_t>(num) * channel * height * width);
    std::vector<float> nchw(nycx.size());
    // Both indexes name the same element. For n = 0, y = 2, c = 1, x = 0 the source index is (2 *
    // 5 + 1) * 4 = 44 and the NCHW index is (1 * 3 + 2) * 4 = 20.
    for (int n = 0; n < num; ++n)
        for (int y = 0; y < height; ++y)
            for (int c = 0; c < channel; ++c)
                for (int x = 0; x < width; ++x)
                    nchw[((n * channel + c) * height + y) * width + x] =
                        nycx[((n * height + y) * channel + c) * width + x];
    // Five channels round up to 8.
    const size_t packed_size = static_cast<size_t>(num) * 8 * height * width;
    // The two fills differ on purpose: a slot that neither call writes would compare unequal
    // instead of passing by chance.
    std::vector<float> from_transposed(packed_size, -1.0f), from_plain(packed_size, -2.0f);
    std::vector<float> source = nycx;
    DataFormatConverter::ConvertFromNCHWToNCHW4Float(source.data(), from_transposed.data(), num, channel, height, width,
                                                     true);
    DataFormatConverter::ConvertFromNCHWToNCHW4Float(nchw.data(), from_plain.data(), num, channel, height, width,
                                                     false);
    EXPECT_EQ(from_transposed, from_plain);
}

TEST(DataFormatConverterTest, NHWCBothWaysAndInPlace) {
    const int num = 2, channel = 3, height = 2, width = 3;
    std::vector<float> nchw = Iota(static_cast<size_t>(num) * channel * height * width);
    std::vector<float> nhwc(nchw.size()), back(nchw.size());
    DataFormatConverter::ConvertFromNCHWToNHWCFloat(nchw.data(), nhwc.data(), num, channel, height, width);
    // (n=1, c=2, y=1, x=0) sits at ((1 * 2 + 1) * 3 + 0) * 3 + 2 = 29 in NHWC.
    EXPECT_EQ(nhwc[29], nchw[((1 * channel + 2) * height + 1) * width + 0]);
    DataFormatConverter::ConvertFromNHWCToNCHWFloat(nhwc.data(), back.data(), num, channel, height, width);
    EXPECT_EQ(back, nchw);

    std::vector<float> in_place = nchw;
    // A null destination asks for the result in the source buffer, which is why the call gets a
    // copy: nchw is still needed as the expected value below.
    DataFormatConverter::ConvertFromNCHWToNHWCFloat(in_place.data(), nullptr, num, channel, height, width);
    EXPECT_EQ(in_place, nhwc);
    DataFormatConverter::ConvertFromNHWCToNCHWFloat(in_place.data(), nullptr, num, channel, height, width);
    EXPECT_EQ(in_place, nchw);
}

TEST(DataFormatConverterTest, GOIHW16Placement) {
    // Group 1, 3 inputs, 5 outputs, 1x1: (o = 4, i = 2) lands at 16 + 2 = 18;
    // slots of o = 5..7 and i = 3 keep the caller's fill.
    const int ic = 3, oc = 5;
    std::vector<float> src(oc * ic);
    // The value 100 * o + i shows both indexes, so a wrong one can be read straight from a failure
    // message.
    for (int o = 0; o < oc; ++o)
        for (int i = 0; i < ic; ++i) src[o * ic + i] = static_cast<float>(100 * o + i);
    // Two blocks of four outputs, one block of four inputs and 16 slots per block pair make 32
    // floats.
    std::vector<float> dst(2 * 1 * 16, -1.0f);
    ASSERT_EQ(DataFormatConverter::ConvertFromGOIHWToGOIHW16Float(src.data(), dst.data(), 1, ic, oc, 1, 1, false), 0);
    EXPECT_EQ(dst[18], 402.0f);
    for (int o = 0; o < 8; ++o) {
        for (int i = 0; i < 4; ++i) {
            // Unlike the NC4HW4 conversion, this one does not clear padding. A caller that needs
            // zeros there has to clear the destination first.
            const float want = (o < oc && i < ic) ? static_cast<float>(100 * o + i) : -1.0f;
            // Inside a block the output index steps by 4 and the input index by 1: o = 2, i = 1 is
            // at 2 * 4 + 1 = 9 and holds 201.
            EXPECT_EQ(dst[(o / 4) * 16 + (o % 4) * 4 + i], want) << o << "," << i;
        }
    }
}

TEST(DataFormatConverterTest, GOIHW16FromTransposedWeights) {
    // GIOHW with 2 groups equals the plain call on its GOIHW transpose, for all
    // three element types.
    const int group = 2, ic = 6, oc = 10, h = 2, w = 3, k = h * w;
    // The channel counts passed in are totals over the groups; each group has 3 inputs and 5
    // outputs.
    const int icg = ic / group, ocg = oc / group;
    std::vector<float> giohw = Iota(static_cast<size_t>(group) * icg * ocg * k);
    std::vector<float> goihw(giohw.size());
    // Swaps the input and output axes inside each group. The h * w values of one kernel stay
    // together, so they count as a single innermost axis.
    for (int g = 0; g < group; ++g)
        for (int i = 0; i < icg; ++i)
            for (int o = 0; o < ocg; ++o)
                for (int p = 0; p < k; ++p)
                    goihw[((g * ocg + o) * icg + i) * k + p] = giohw[((g * icg + i) * ocg + o) * k + p];
    // Per group, 5 outputs need two blocks and 3 inputs need one, so the size is 2 * 2 * 1 * 6 *
    // 16 = 384.
    const size_t size = static_cast<size_t>(group) * 2 * 1 * k * 16;
    // Both buffers start from the same fill because padding slots keep it; different fills would
    // make equal conversions look unequal.
    std::vector<float> a(size, 0.0f), b(size, 0.0f);
    DataFormatConverter::ConvertFromGOIHWToGOIHW16Float(giohw.data(), a.data(), group, ic, oc, h, w, true);
    DataFormatConverter::ConvertFromGOIHWToGOIHW16Float(goihw.data(), b.data(), group, ic, oc, h, w, false);
    EXPECT_EQ(a, b);

    // The 180 source values fit in a short, so the float result b also gives the expected 16-bit
    // values.
    std::vector<short> giohw16(giohw.begin(), giohw.end()), a16(size, 0);
    DataFormatConverter::ConvertFromGOIHWToGOIHW16Half(giohw16.data(), a16.data(), group, ic, oc, h, w, true);
    EXPECT_EQ(std::vector<short>(b.begin(), b.end()), a16);
    std::vector<signed char> giohw8(giohw.size()), a8(size, 0);
    // Values up to 180 would not fit in a signed char, so the numbers wrap at 100. The float
    // result is then no use for comparison, and the int8 data gets its own transposed copy.
    for (size_t i = 0; i < giohw.size(); ++i) giohw8[i] = static_cast<signed char>(i % 100);
    std::vector<signed char> goihw8(giohw8.size()), b8(size, 0);
    for (int g = 0; g < group; ++g)
        for (int i = 0; i < icg; ++i)
            for (int o = 0; o < ocg; ++o)
                for (int p = 0; p < k; ++p)
                    goihw8[((g * ocg + o) * icg + i) * k + p] = giohw8[((g * icg + i) * ocg + o) * k + p];
    DataFormatConverter::ConvertFromGOIHWToGOIHW16Int8(giohw8.data(), a8.data(), group, ic, oc, h, w, true);
    DataFormatConverter::ConvertFromGOIHWToGOIHW16Int8(goihw8.data(), b8.data(), group, ic, oc, h, w, false);
    EXPECT_EQ(a8, b8);
}

TEST(DataFormatConverterTest, Int8AndInt64ToFloat) {
    const int num = 1, channel = 5, height = 1, width = 2, hw = 2;
    std::vector<signed char> nchw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<float> scales = {1.0f, 0.5f, 2.0f, -1.0f, 0.25f};

    std::vector<float> plain(10);
    // With a scale count of 1, the one scale applies to all five channels; the last value is 10 *
    // 0.5 = 5.
    float one_scale = 0.5f;
    DataFormatConverter::ConvertFromInt8ToFloatNCHW(nchw.data(), plain.data(), &one_scale, 1, num, channel, height,
                                                    width);
    EXPECT_EQ(plain, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5}));

    // int8 NC4HW4 and NHWC4 sources of the same tensor give the same float
    // NC4HW4 with per-channel scales; padding slots keep their contents.
    std::vector<signed char> nc4hw4(16, 0), nhwc4(16, 0);
    for (int c = 0; c < channel; ++c)
        for (int p = 0; p < hw; ++p) {
            // The same value goes to a different slot in each layout. For c = 1, p = 1 it is 4,
            // stored at 4 * 1 + 1 = 5 in NC4HW4 and at 1 * 8 + 1 = 9 in NHWC4.
            nc4hw4[NC4HW4Offset(0, c, p, channel, hw)] = nchw[c * hw + p];
            nhwc4[p * 8 + c] = nchw[c * hw + p];
        }
    // No value times its scale gives -9, so a slot that still holds it was not written.
    std::vector<float> from_nc4(16, -9.0f), from_nhwc4(16, -9.0f);
    DataFormatConverter::ConvertFromInt8ToFloatNCHW4(nc4hw4.data(), from_nc4.data(), scales.data(), channel, num,
                                                     channel, height, width);
    DataFormatConverter::ConvertFromInt8ToFloatNHWC4(nhwc4.data(), from_nhwc4.data(), scales.data(), channel, num,
                                                     channel, height, width);
    EXPECT_EQ(from_nc4, from_nhwc4);
    // Channel 3 at position 1 holds 8 and its scale is -1.
    EXPECT_EQ(from_nc4[NC4HW4Offset(0, 3, 1, channel, hw)], -8.0f);
    // Channel 5 is the first padding channel.
    EXPECT_EQ(from_nc4[NC4HW4Offset(0, 5, 0, channel, hw)], -9.0f);

    // In NHWC order the five channels of position 0 come first, so position 1 starts at index 5
    // with the 6.
    std::vector<long long> nhwc64 = {1, 2, 3, 4, 5, 6, (1LL << 40) + 1, 8, 9, 10};
    std::vector<float> f64(10);
    DataFormatConverter::ConvertFromInt64NHWCToFloatNCHW(nhwc64.data(), f64.data(), num, channel, height, width);
    EXPECT_EQ(f64[0 * hw + 1], 6.0f);
    // A float has 24 significant bits, so 2^40 + 1 rounds to 2^40. Passing through a 32-bit
    // integer on the way would lose the value altogether.
    EXPECT_EQ(f64[1 * hw + 1], static_cast<float>(1LL << 40));
    std::vector<long long> nchw64 = {-3, 1LL << 40};
    std::vector<float> g64(2);
    DataFormatConverter::ConvertFromInt64ToFloatNCHW(nchw64.data(), g64.data(), 1, 1, 1, 2);
    EXPECT_EQ(g64, (std::vector<float>{-3.0f, 1099511627776.0f}));
}

TEST(DataFormatConverterTest, NHWC4Int8RoundTrip) {
    const int num = 2, channel = 3, hw = 4;
    std::vector<signed char> src(num * channel * hw);
    // The 24 values run from -60 to 55 in steps of 5, so they fit in a signed char, include
    // negatives and do not repeat.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<signed char>(i * 5 - 60);
    // 99 lies outside the source range, so the zero expected in the fourth slot must have been
    // written.
    std::vector<signed char> packed(num * hw * 4, 99), back(src.size());
    DataFormatConverter::ConvertFromNCHWToNHWC4Int8(src.data(), packed.data(), num, channel, hw);
    for (int n = 0; n < num; ++n)
        for (int p = 0; p < hw; ++p) {
            // Positions are the outer axis and the channel picks one of four slots, whereas the
            // source keeps each channel's positions together.
            EXPECT_EQ(packed[(n * hw + p) * 4 + 1], src[(n * channel + 1) * hw + p]);
            EXPECT_EQ(packed[(n * hw + p) * 4 + 3], 0);
        }
    DataFormatConverter::ConvertFromNHWC4ToNCHWInt8(packed.data(), back.data(), num, channel, hw);
    EXPECT_EQ(back, src);
}

}  // namespace
