/*
 * Exercises a byte buffer that carries an element type and dimensions, together with the numeric
 * conversions built on it. Copies of a buffer share storage, so writes show through each copy
 * until an operation such as a permute gives one of them its own bytes. Conversions are checked at
 * both levels: whole buffers, whose type decides the route, and plain arrays, where exact bit
 * patterns pin the rounding. The type tables and random fillers that support these buffers are
 * checked at the end.
 */
#include "krn/utils/raw_buffer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "krn/utils/bfp16.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/half.h"
#include "krn/utils/random_data_utils.h"
#include "platform/accelerate/vimage.h"

namespace krni {
namespace {

TEST(RawBufferTest, ConstructionAndSizes) {
    EXPECT_EQ(RawBuffer(0).data<char>(), nullptr);
    RawBuffer negative(-4);
    EXPECT_EQ(negative.data<char>(), nullptr);
    // A negative size allocates nothing but is still reported as given, so callers must test the
    // pointer or the sign.
    EXPECT_EQ(negative.GetBytesSize(), -4);

    RawBuffer ints(10);
    ints.SetDataType(DATA_TYPE_INT32);
    // Ten bytes hold two whole four-byte elements; the remaining two bytes are not counted.
    EXPECT_EQ(ints.GetDataCount(), 2);
    ints.SetDataType(static_cast<DataType>(9));
    EXPECT_EQ(ints.GetDataCount(), 0);

    RawBuffer zeroed(8, DimsVector{2, 1});
    EXPECT_EQ(zeroed.data<int32_t>()[1], 0);
    EXPECT_EQ(zeroed.GetBufferDims(), (DimsVector{2, 1}));

    RawBuffer aligned(100, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data<char>()) % 64, 0u);
    EXPECT_EQ(aligned.data<char>()[99], 0);
}

TEST(RawBufferTest, CopiesShareButPermuteDoesNot) {
    float values[6] = {0, 1, 2, 3, 4, 5};
    RawBuffer a(sizeof(values), reinterpret_cast<char*>(values));
    RawBuffer b = a;
    b.data<float>()[0] = 9;
    EXPECT_EQ(a.data<float>()[0], 9);

    // The bytes {9, 1, 2, 3, 4, 5} are read as 2 rows of 3 and transposed, giving the pairs (9,
    // 3), (1, 4), (2, 5). The result goes to new storage, which is why a still sees 1 at index 1.
    b.Permute(2, 3);
    EXPECT_EQ(a.data<float>()[1], 1);
    const float expected[6] = {9, 3, 1, 4, 2, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.data<float>()[i], expected[i]) << i;

    // int32 moves four-byte elements like float; a shape past the bytes is refused.
    RawBuffer c(12);
    c.SetDataType(DATA_TYPE_INT32);
    c.data<int32_t>()[1] = 7;
    c.Permute(1, 3);
    EXPECT_EQ(c.data<int32_t>()[1], 7);
    char* before = c.data<char>();
    // A 4 by 4 shape needs 64 bytes but c has 12, so the storage pointer must stay the same.
    c.Permute(4, 4);
    EXPECT_EQ(c.data<char>(), before);
}

TEST(RawBufferTest, BufferCopyIn) {
    char src[4] = {1, 2, 3, 4};
    RawBuffer r(3);
    // Four bytes do not fit in three, and the copy is refused as a whole instead of being cut
    // short, so byte 0 is still zero.
    r.buffer(src, 4);
    EXPECT_EQ(r.data<char>()[0], 0);
    r.buffer(src, 3);
    EXPECT_EQ(r.data<char>()[2], 3);
}

TEST(RawBufferTest, Conversions) {
    float values[3] = {1.0f, -2.0f, 0.5f};
    RawBuffer f(sizeof(values), reinterpret_cast<char*>(values), {3});
    // A buffer that is not half comes back sharing the same storage, with no conversion.
    RawBuffer same = ConvertHalfHandle(f);
    EXPECT_EQ(same.data<char>(), f.data<char>());

    RawBuffer h = ConvertFloatToFP16(f);
    EXPECT_EQ(h.GetDataType(), DATA_TYPE_HALF);
    EXPECT_EQ(h.GetBytesSize(), 6);
    EXPECT_EQ(h.GetDataCount(), 3);
    // The element count follows from the new size, 6 / 2 = 3, but the dimensions {3} are not
    // carried over.
    EXPECT_TRUE(h.GetBufferDims().empty());
    EXPECT_EQ(h.data<uint16_t>()[1], 0xC000);

    RawBuffer back = ConvertHalfHandle(h);
    EXPECT_EQ(back.GetDataType(), DATA_TYPE_FLOAT);
    EXPECT_EQ(back.data<float>()[2], 0.5f);

    RawBuffer b = ConvertHalfToBFP16(h);
    EXPECT_EQ(b.GetDataType(), DATA_TYPE_BFP16);
    EXPECT_EQ(b.data<uint16_t>()[0], 0x3F80);

    // With no data to convert, the handle is returned still marked as half.
    RawBuffer empty_half;
    empty_half.SetDataType(DATA_TYPE_HALF);
    EXPECT_EQ(ConvertHalfHandle(empty_half).GetDataType(), DATA_TYPE_HALF);

    EXPECT_EQ(GetFloatFromRawBuffer(h).get()[1], -2.0f);
    RawBuffer ints(8);
    ints.SetDataType(DATA_TYPE_INT32);
    EXPECT_EQ(GetFloatFromRawBuffer(ints), nullptr);
    ints.SetDataType(DATA_TYPE_INT8);
    EXPECT_EQ(GetFloatFromRawBuffer(ints), nullptr);
}

TEST(RawBufferTest, ArrayHalfPathRoundsToNearestEven) {
    // Halfway values go to the even neighbour: 65520 lies midway between 65504 and 65536 and
    // becomes infinity, and 2^-25 lies midway between 0 and the smallest subnormal 2^-24 and
    // becomes 0. Past halfway rounds up: 3 * 2^-26 is 0.75 of that subnormal and gives 0x0001.
    struct Case {
        float value;
        uint16_t bits;
    } cases[] = {
        {std::ldexp(1.0f, -24), 0x0001}, {65520.0f, 0x7C00}, {1.000732421875f, 0x3C01},
        {65504.0f, 0x7BFF},              {-0.0f, 0x8000},    {std::ldexp(1.0f, -25), 0x0000},
        {std::ldexp(3.0f, -26), 0x0001}, {1.0f, 0x3C00},
    };
    for (const auto& c : cases) {
        float in      = c.value;
        uint16_t out  = 0;
        float widened = 0;
        ASSERT_EQ(ConvertFromFloatToHalf(&in, &out, 1), 0);
        EXPECT_EQ(out, c.bits) << c.value;
        ASSERT_EQ(ConvertFromHalfToFloat(&out, &widened, 1), 0);
        // The library decoder and the array conversion must agree on the same bits.
        EXPECT_EQ(half_float::half::FromBits(out), widened);
    }
    float inf = INFINITY;
    uint16_t out;
    ConvertFromFloatToHalf(&inf, &out, 1);
    EXPECT_EQ(out, 0x7C00);
    float nan = NAN;
    ConvertFromFloatToHalf(&nan, &out, 1);
    // All exponent bits set with a non-zero mantissa is NaN; a zero mantissa would turn it into
    // infinity.
    EXPECT_EQ(out & 0x7C00, 0x7C00);
    EXPECT_NE(out & 0x3FF, 0);
    EXPECT_EQ(ConvertFromFloatToHalf(nullptr, &out, 1), -1);
}

TEST(RawBufferTest, VImageRejectsShortRows) {
    float in[2]      = {1, 2};
    uint16_t out[2]  = {};
    vImage_Buffer s  = {in, 1, 2, 8};
    // Two half values need 4 bytes per row, but this row is declared as 2.
    vImage_Buffer d  = {out, 1, 2, 2};
    EXPECT_NE(vImageConvert_PlanarFtoPlanar16F(&s, &d, kvImageNoFlags), kvImageNoError);
    EXPECT_NE(vImageConvert_PlanarFtoPlanar16F(nullptr, &d, kvImageNoFlags), kvImageNoError);
}

TEST(RawBufferTest, Bfp16Arrays) {
    // The dropped low half 0xC000 is above the midpoint 0x8000, so rounding would give 0x3F81;
    // expecting 0x3F80 pins truncation.
    uint32_t bits = 0x3F80C000;
    float in;
    std::memcpy(&in, &bits, 4);
    uint16_t b = 0;
    ConvertFromFloatToBFP16(&in, &b, 1);
    EXPECT_EQ(b, 0x3F80);
    float out = 0;
    ConvertFromBFP16ToFloat(&b, &out, 1);
    EXPECT_EQ(out, 1.0f);
}

TEST(DataTypeUtilsTest, SizesNamesAndSaturation) {
    // Type 6 has a size but an empty name, while type 7 is out of range and reports -1.
    struct Case {
        int type, bytes;
        const char* name;
    } cases[] = {{0, 4, "float"}, {1, 2, "half"},  {2, 1, "int8"}, {3, 4, "int32"},
                 {4, 2, "bfp16"}, {5, 8, "int64"}, {6, 4, ""},     {7, -1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(DataTypeUtils::GetBytesSize(static_cast<DataType>(c.type)), c.bytes);
        EXPECT_EQ(DataTypeUtils::GetDataTypeString(static_cast<DataType>(c.type)), c.name);
    }
    EXPECT_EQ(DataTypeUtils::SaturateCast(1LL << 40), 2147483647);
    EXPECT_EQ(DataTypeUtils::SaturateCast(-(1LL << 40)), -2147483647 - 1);
}

TEST(RandomDataTest, RangeAndUniformFillers) {
    std::vector<float> f(256);
    // The single-bound form yields whole numbers from -8 up to 7; the bound itself is excluded at
    // the top.
    InitRandom(f.data(), f.size(), 8.0f);
    for (float v : f) {
        EXPECT_EQ(v, std::floor(v));
        EXPECT_GE(v, -8.0f);
        EXPECT_LE(v, 7.0f);
    }
    std::vector<int8_t> q(256);
    InitRandom(q.data(), q.size(), int8_t(-3), int8_t(5));
    for (int8_t v : q) {
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 5);
    }
    std::vector<half_float::half> h(64);
    InitRandom(h.data(), h.size(), half_float::half(0.0f), half_float::half(1.0f));
    for (float v : h) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

}  // namespace
}  // namespace krni
