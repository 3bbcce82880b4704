/*
 * Checks the bit patterns of two 16-bit float formats against 32-bit floats. Narrowing drops the
 * extra mantissa bits instead of rounding, and widening a half back to float loses nothing.
 */
#include "krn/utils/bfp16.h"
#include "krn/utils/half.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace {

using half_float::half;

// 65520 would round to infinity under round-to-nearest but stays at 0x7BFF here; only 65536 leaves
// the finite range. Likewise 1.000732421875 is 1 + 0.75/1024, and the 0.75 of a step is dropped.
TEST(HalfTest, NarrowingTruncates) {
    struct Case {
        float value;
        uint16_t bits;
    } cases[] = {
        {1.0f, 0x3C00},          {-0.0f, 0x8000},          {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},      {65520.0f, 0x7BFF},       {65536.0f, 0x7C00},
        {1.000732421875f, 0x3C00}, {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -25), 0x0000},
        {-2.0f, 0xC000},         {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(half(c.value).bits(), c.bits) << c.value;
    }
    EXPECT_TRUE(std::isnan(float(half(std::nanf("")))));
    // A NaN with only low mantissa bits stays a NaN instead of becoming infinity.
    const uint32_t low_nan_bits[] = {0x7F800001u, 0xFF800001u, 0x7F801FFFu};
    for (uint32_t b : low_nan_bits) {
        float f;
        std::memcpy(&f, &b, 4);
        EXPECT_TRUE(std::isnan(float(half(f)))) << std::hex << b;
        // The shift moves the float sign from bit 31 to bit 15, where half keeps its own.
        EXPECT_EQ(half(f).bits() & 0x8000, (b >> 16) & 0x8000);
    }
}

TEST(HalfTest, WideningIsExact) {
    EXPECT_EQ(float(half::FromBits(0x0001)), std::ldexp(1.0f, -24));
    EXPECT_EQ(float(half::FromBits(0x03FF)), std::ldexp(1023.0f, -24));
    EXPECT_EQ(float(half::FromBits(0x7BFF)), 65504.0f);
    EXPECT_EQ(float(half::FromBits(0xC000)), -2.0f);
    EXPECT_TRUE(std::isinf(float(half::FromBits(0x7C00))));
    EXPECT_TRUE(std::isnan(float(half::FromBits(0x7E00))));
    // Every finite half survives a round trip through float.
    for (uint32_t b = 0; b < 0x10000; ++b) {
        if ((b & 0x7C00) == 0x7C00) continue;
        EXPECT_EQ(half(float(half::FromBits(uint16_t(b)))).bits(), b);
    }
}

TEST(Bfp16Test, TruncatesUpperHalf) {
    // The low half 0xC000 is more than half a step, so rounding would give 0x3F81.
    uint32_t bits = 0x3F80C000;
    float f;
    std::memcpy(&f, &bits, 4);
    EXPECT_EQ(krni::bfp16_struct(f).w, 0x3F80);
    EXPECT_EQ(krni::bfp16_struct(1.0f).w, 0x3F80);
    EXPECT_EQ(float(krni::bfp16_struct(f)), 1.0f);
}

}  // namespace
