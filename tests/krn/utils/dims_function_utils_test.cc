/*
 * Checks the arithmetic on shapes and indexes: output dims for broadcast, upsample, range,
 * reshape, slice and tile, and the mapping and stepping of multi-dimensional indexes. Most tests
 * walk a table of cases, each with the expected dims and the expected error message. The status
 * passed in starts with a code of its own, because these functions write it on an error and leave
 * it alone on success. Several refusals still return dims that look usable, so a caller has to
 * look at the status as well as the result.
 */
#include "krn/utils/dims_function_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "krn/utils/dims_vector_utils.h"

namespace krni {
namespace {

// Starting from a default status would not show whether a function had left it alone or stored
// success in it.
const Status kUntouched(0x7777, "untouched");

// A parameter error with this message, or (for nullptr) a status left as it was.
void ExpectParamError(const Status& status, const char* message) {
    if (message) {
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), message);
    } else {
        EXPECT_EQ(status, kUntouched.code());
    }
}

// The case tables pair Int with DATA_TYPE_INT32 and Float with DATA_TYPE_FLOAT. The type is passed
// to Range separately, so the two must be kept in step.
RangeData Int(int v) {
    RangeData d;
    d.i = v;
    return d;
}

RangeData Float(float v) {
    RangeData d;
    d.f = v;
    return d;
}

TEST(DimsFunctionUtilsTest, Expand) {
    const char* mismatch = "expand param dims error";
    // Dims are aligned from the back and the longer list supplies the leading ones: {3, 4} with
    // {2, 1, 4} compares 4 with 4 and 3 with 1, then takes the 2. The order of a and b does not
    // decide what is reported; a 1 in the longer list broadcasts silently, while a 1 in the
    // shorter one against a larger entry is an error.
    struct Case {
        DimsVector a, b, expected;
        const char* message;
    } cases[] = {
        {{3, 4}, {2, 1, 4}, {2, 3, 4}, nullptr},
        // -1 takes the other entry.
        {{-1, 4}, {3, 4}, {3, 4}, nullptr},
        // A shorter-list 1 against a 3 is reported; the 3 stays.
        {{3, 4}, {1, 4}, {3, 4}, mismatch},
        {{3, 1}, {2, 1, 4}, {2, 3, 4}, mismatch},
        {{}, {}, {}, nullptr},
    };
    for (const auto& c : cases) {
        Status status = kUntouched;
        // The dims are compared for the mismatch cases too, since the broadcast shape comes back
        // along with the error.
        EXPECT_EQ(DimsFunctionUtils::Expand(c.a, c.b, &status), c.expected);
        ExpectParamError(status, c.message);
    }
    // Without a status the broadcast shape is still returned.
    EXPECT_EQ(DimsFunctionUtils::Expand({3, 4}, {1, 4}), (DimsVector{3, 4}));
}

TEST(DimsFunctionUtilsTest, Upsample) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        DimsVector dims;
        // Width comes first, the reverse of the dims: {1.5, 2.5} on a height of 10 and a width of
        // 20 gives 25 and 30.
        std::vector<float> scales;
        // When not empty, sizes replace the scales, also width first, so {7, 9} gives a height of
        // 9 and a width of 7.
        std::vector<int> sizes;
        int mode;
        DimsVector expected;
        const char* message;  // nullptr: status untouched
    } cases[] = {
        {{1, 3, 10, 20}, {1.5f, 2.5f}, {}, 1, {1, 3, 25, 30}, nullptr},
        {{1, 3, 10, 20}, {1.5f, 2.5f}, {7, 9}, 0, {1, 3, 9, 7}, nullptr},  // sizes: mode not checked
        {{1, 3, 10, 20}, {2.f, 2.f}, {}, 4, {}, "unsupport upsample type"},
        {{1, 3, 10, 20}, {0.01f, 2.f}, {}, 2, {1, 3, 20, 0}, "UpsampleLayer has invalid output shape"},
        {{1, 3, 10, 20}, {}, {0, 5}, 1, {1, 3, 5, 0}, "UpsampleLayer has invalid output shape"},
        // Out-of-range products do not reach an undefined float-to-int conversion.
        {{1, 3, 10, 20}, {1e30f, nan}, {}, 1, {1, 3, 0, 0}, "UpsampleLayer has invalid output shape"},
        // Short vectors are refused instead of read past.
        {{3, 10, 20}, {2.f, 2.f}, {}, 1, {}, "UpsampleLayer has invalid output shape"},
        {{1, 3, 10, 20}, {2.f}, {}, 1, {}, "UpsampleLayer has invalid output shape"},
        {{1, 3, 10, 20}, {2.f, 2.f}, {8}, 1, {}, "UpsampleLayer has invalid output shape"},
    };
    for (const auto& c : cases) {
        Status status = kUntouched;
        // Refusals return two kinds of dims. A computed side of zero, such as 20 * 0.01 cut to 0,
        // comes back in full dims, whereas an unknown mode or a short vector gives an empty list.
        EXPECT_EQ(DimsFunctionUtils::Upsample(c.dims, c.scales, c.sizes, c.mode, &status), c.expected);
        ExpectParamError(status, c.message);
    }
}

TEST(DimsFunctionUtilsTest, RangeRoundsUpForBothTypes) {
    const float inf = std::numeric_limits<float>::infinity();
    // The count is (limit - start) / delta rounded up: 5 / 2 = 2.5 gives 3. From INT_MIN to
    // INT_MAX the span is 4294967295, which needs more than an int. Divided by INT_MAX it is just
    // above 2 and gives 3, but with a delta of 1 the count itself no longer fits and is refused. A
    // delta pointing away from the limit is no error and counts 0.
    struct Case {
        RangeData start, limit, delta;
        DataType type;
        int count;
        const char* message;
    } cases[] = {
        {Int(0), Int(5), Int(2), DATA_TYPE_INT32, 3, nullptr},  // 0, 2, 4
        {Int(0), Int(10), Int(3), DATA_TYPE_INT32, 4, nullptr},
        {Int(0), Int(6), Int(2), DATA_TYPE_INT32, 3, nullptr},
        {Int(5), Int(0), Int(-2), DATA_TYPE_INT32, 3, nullptr},  // 5, 3, 1
        {Int(5), Int(0), Int(1), DATA_TYPE_INT32, 0, nullptr},
        {Int(0), Int(-5), Int(2), DATA_TYPE_INT32, 0, nullptr},
        {Int(INT_MIN), Int(INT_MAX), Int(INT_MAX), DATA_TYPE_INT32, 3, nullptr},  // no int overflow
        {Float(0.f), Float(5.f), Float(2.f), DATA_TYPE_FLOAT, 3, nullptr},
        {Float(1.f), Float(0.f), Float(0.25f), DATA_TYPE_FLOAT, 0, nullptr},
        {Float(0.f), Float(-inf), Float(1.f), DATA_TYPE_FLOAT, 0, nullptr},
        {Int(0), Int(5), Int(0), DATA_TYPE_INT32, 0, "RangeLayer has invalid delta"},
        {Int(INT_MIN), Int(INT_MAX), Int(1), DATA_TYPE_INT32, 0, "RangeLayer has invalid delta"},
        {Float(0.f), Float(5.f), Float(0.f), DATA_TYPE_FLOAT, 0, "RangeLayer has invalid delta"},
        {Float(0.f), Float(1e10f), Float(1.f), DATA_TYPE_FLOAT, 0, "RangeLayer has invalid delta"},
        {Float(0.f), Float(inf), Float(inf), DATA_TYPE_FLOAT, 0, "RangeLayer has invalid delta"},  // NaN
        {Int(0), Int(5), Int(1), DATA_TYPE_HALF, 0, "RangeLayer has invalid type"},
    };
    for (const auto& c : cases) {
        Status status = kUntouched;
        // The result is a list with one entry. That entry is 0 both for an empty range and for a
        // refused one, so only the status tells them apart.
        EXPECT_EQ(DimsFunctionUtils::Range(c.start, c.limit, c.delta, c.type, &status), DimsVector{c.count})
            << c.start.i << " " << c.limit.i << " " << c.delta.i;
        ExpectParamError(status, c.message);
    }
}

TEST(DimsFunctionUtilsTest, Reshape) {
    struct Case {
        // Dims before axis are copied, then axis_count entries of shape follow. A 0 copies the
        // input dim at the same output position and a -1 takes what is left: {2, 3, 4} with {-1}
        // at axis 1 gives 24 / 2 = 12. With {0, 0, -1} at axis 1 the zeros copy 3 and 4, and the
        // -1 becomes 24 / 24 = 1.
        DimsVector dims, shape;
        int axis, axis_count;
        DimsVector expected;
        // KRNERR_PARAM_ERR comes with empty dims. KRNERR_INST_ERR comes with the dims worked out
        // so far, for instance when 24 / (2 * 3 * 5) is cut to 0.
        int code;  // 0x7777: status untouched
        const char* message;
    } cases[] = {
        {{2, 3, 4}, {0, -1}, 0, 2, {2, 12}, 0x7777, ""},
        {{2, 3, 4}, {-1}, 1, 1, {2, 12}, 0x7777, ""},
        {{2, 3, 4}, {4, 0}, 1, 1, {2, 4, 1}, 0x7777, ""},  // positions past axis_count stay 1
        {{2, 3, 4}, {5, 7}, 0, 2, {5, 7}, 0x7777, ""},     // no -1: counts are not compared
        {{2, 3, 4}, {-1, -1}, 0, 2, {}, KRNERR_PARAM_ERR, "reshape param size error"},
        {{2, 3, 4}, {0, 0, 5, -1}, 0, 4, {2, 3, 5, 0}, KRNERR_INST_ERR, "Error: blob shape is zero"},
        {{2, 3, 4}, {-1, 0, 25}, 0, 3, {0, 3, 25}, KRNERR_INST_ERR, "Error: blob shape is zero"},
        {{2, 3, 4}, {0, 0, -1}, 1, 3, {2, 3, 4, 1}, 0x7777, ""},
        // A zero count is tested before dividing; the inferred entry keeps 1.
        {{2, 0, 4}, {0, 0, -1}, 0, 3, {2, 0, 1}, KRNERR_INST_ERR, "Error: blob count is zero"},
        // Axis, axis count or a copied dim beyond the vectors: refused, not read.
        {{2, 3, 4}, {-1}, 4, 1, {}, KRNERR_PARAM_ERR, "reshape param size error"},
        {{2, 3, 4}, {-1}, -1, 1, {}, KRNERR_PARAM_ERR, "reshape param size error"},
        {{2, 3, 4}, {-1}, 0, 2, {}, KRNERR_PARAM_ERR, "reshape param size error"},
        {{2, 3, 4}, {0, 0}, 2, 2, {}, KRNERR_PARAM_ERR, "reshape param size error"},
    };
    for (const auto& c : cases) {
        Status status = kUntouched;
        EXPECT_EQ(DimsFunctionUtils::Reshape(c.dims, c.shape, c.axis, c.axis_count, &status), c.expected);
        EXPECT_EQ(status, c.code);
        if (c.code != 0x7777) {
            EXPECT_EQ(status.message(), c.message);
        }
    }
}

TEST(DimsFunctionUtilsTest, StrideSliceRewritesAndClampsBeginsAndEnds) {
    struct Case {
        // A negative begin or end has the axis length of 10 added first, so -3 becomes 7; the
        // result is then clamped. Going forward, both stay within 0 to 10. Going backward, a begin
        // past the data becomes 9 and the end may be -1, one before the first element, as
        // otherwise element 0 could not be included.
        int begin, end, stride;
        int begin_after, end_after, size;
        bool error;
    } cases[] = {
        {-3, INT_MAX, 1, 7, 10, 3, false},
        {9, INT_MIN, -1, 9, -1, 10, false},
        {1, 8, 3, 1, 8, 3, false},   // 1, 4, 7
        {0, -1, 1, 0, 9, 9, false},  // negative end counts from the back
        {8, 2, -2, 8, 2, 3, false},  // 8, 6, 4
        // Begins before the data are clamped, so kernels never read before it.
        {-20, 10, 1, 0, 10, 10, false},
        {15, INT_MIN, -1, 9, -1, 10, false},
        {12, 20, 1, 10, 10, 0, true},  // empty slice: size 0, never negative
        // A stride past the span would take the begin, here the axis end.
        {12, 20, 2, 10, 10, 0, true},
        {2, 8, -1, 2, 8, 0, true},
        // A span of no element holds none whatever the stride: truncating
        // (end - begin -/+ 1) / stride gave 0 steps, one element.
        {2, 2, 2, 2, 2, 0, true},
        {5, 5, -3, 5, 5, 0, true},
        {5, 6, -3, 5, 6, 0, true},
        {2, 3, 2, 2, 3, 1, false},
    };
    for (const auto& c : cases) {
        // begins and ends are passed by reference and rewritten, so each case works on its own
        // copies.
        DimsVector begins{c.begin};
        DimsVector ends{c.end};
        Status status = kUntouched;
        // Only axis 1 is listed, so axis 0 keeps its 4.
        const DimsVector out = DimsFunctionUtils::StrideSlice({4, 10}, begins, ends, {c.stride}, {1}, &status);
        // The size is the span divided by the stride, rounded up: from 1 to 8 by 3 is 7 / 3, so 3
        // elements. An empty slice returns its dims with a 0 and reports an error as well.
        EXPECT_EQ(out, (DimsVector{4, c.size})) << c.begin << ":" << c.end << ":" << c.stride;
        EXPECT_EQ(begins[0], c.begin_after);
        EXPECT_EQ(ends[0], c.end_after);
        ExpectParamError(status, c.error ? "StrideSliceV2Layer param is invalid" : nullptr);
    }
}

TEST(DimsFunctionUtilsTest, StrideSliceRefusesBadParams) {
    DimsVector begins{0, 0};
    DimsVector ends{2, 2};
    Status status;
    // One stride for two axes: the lists have to be equally long, and nothing is sliced otherwise.
    EXPECT_TRUE(DimsFunctionUtils::StrideSlice({4, 10}, begins, ends, {1}, {0, 1}, &status).empty());
    EXPECT_EQ(status.message(), "StrideSliceV2Layer param of axes, ends, strides size is invalid");

    // A zero stride skips its axis (no division); the other axes are sliced; axes
    // outside the rank are skipped; negative axes count from the back.
    begins = {1, 1, 0};
    ends = {3, 5, 1};
    // The refused call above left an error here, which would hide whether the next call sets its
    // own.
    status = Status();
    // Axis -2 is axis 0 of the two, cut from 1 to 3 and so 2 long. Axis 1 keeps its 10 because of
    // the zero stride, and axis 5 does not exist.
    EXPECT_EQ(DimsFunctionUtils::StrideSlice({4, 10}, begins, ends, {1, 0, 1}, {-2, 1, 5}, &status),
              (DimsVector{2, 10}));
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "StrideSliceV2Layer param is invalid");
    // The bounds of axis 0 were in range already and the other entries belong to skipped axes, so
    // nothing is rewritten.
    EXPECT_EQ(begins, (DimsVector{1, 1, 0}));
    EXPECT_EQ(ends, (DimsVector{3, 5, 1}));

    // An empty axis yields an empty slice whatever the direction and stride.
    for (int stride : {-1, 2}) {
        begins = {INT_MIN};
        ends = {INT_MIN};
        EXPECT_EQ(DimsFunctionUtils::StrideSlice({3, 0}, begins, ends, {stride}, {1}), (DimsVector{3, 0})) << stride;
        // With a negative stride an INT_MIN end becomes -1 on an axis that has elements; on an
        // axis of length 0 both bounds become 0.
        EXPECT_EQ(begins[0], 0);
        EXPECT_EQ(ends[0], 0);
    }
}

TEST(DimsFunctionUtilsTest, PadMapsOutputToInputIndex) {
    DimsVector reflected;
    for (int o = 0; o < 8; ++o) {
        // Type 1 mirrors at the edges without repeating the edge value. With 2 cells of padding,
        // output 0 is input position -2 and reflects to 2; output 6 is position 4, one past the
        // end, and reflects to 2 as well.
        reflected.push_back(DimsFunctionUtils::Pad({o}, {4}, {2}, 1)[0]);
    }
    EXPECT_EQ(reflected, (DimsVector{2, 1, 0, 1, 2, 3, 2, 1}));

    // Type 0 only subtracts the leading pad: 0 - 1 = -1 and 5 - 2 = 3. An index that falls outside
    // the input marks a cell to be filled with the constant.
    const DimsVector constant = DimsFunctionUtils::Pad({0, 5, 9}, {3, 4}, {1, 2}, 0);
    EXPECT_EQ(constant, (DimsVector{-1, 3, 0}));  // entries past the input rank become 0
    // The box gets a third entry of 1 to match the index; without one the trailing 0 would count
    // as outside and hide the effect of the -1.
    EXPECT_FALSE(DimsFunctionUtils::IsInBox(constant, {3, 4, 1}));

    Status status;
    // The refused index is all zeros, which is also a valid position, so only the status shows
    // that nothing was mapped.
    EXPECT_EQ(DimsFunctionUtils::Pad({3, 4}, {5, 5}, {1, 1}, 2, &status), (DimsVector{0, 0}));
    EXPECT_EQ(status.message(), "PadV2 type is not supported");
    status = Status();
    // One pad for two input dims is refused.
    EXPECT_EQ(DimsFunctionUtils::Pad({3, 4}, {5, 5}, {1}, 0, &status), (DimsVector{0, 0}));
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
}

TEST(DimsFunctionUtilsTest, TileAndBox) {
    // Dims and repeats are aligned from the back and the shorter list is filled up with 1 in
    // front: {1, 2, 3} times {2, 1, 2} is {2, 2, 6}.
    EXPECT_EQ(DimsFunctionUtils::Tile({2, 3}, {2, 1, 2}), (DimsVector{2, 2, 6}));
    EXPECT_EQ(DimsFunctionUtils::Tile({2, 3, 4}, {3}), (DimsVector{2, 3, 12}));
    EXPECT_EQ(DimsFunctionUtils::Tile({2, 3}, {4, 5}), (DimsVector{8, 15}));

    EXPECT_TRUE(DimsFunctionUtils::IsInBox({}, {}));
    EXPECT_TRUE(DimsFunctionUtils::IsInBox({0, 3}, {1, 4}));
    // The box is an exclusive upper bound, so 4 is outside an axis of length 4.
    EXPECT_FALSE(DimsFunctionUtils::IsInBox({0, 4}, {1, 4}));
    EXPECT_FALSE(DimsFunctionUtils::IsInBox({0, 0}, {1}));  // no box entry: outside
}

TEST(DimsFunctionUtilsTest, IndexWalk) {
    const DimsVector shape{2, 3, 4};
    EXPECT_EQ(DimsFunctionUtils::IncreaseIndex({0, 2, 3}, shape, 1), (DimsVector{1, 0, 0}));
    // Stepping past the last index wraps round to the first. The function gives no sign of this,
    // so a loop has to count its own steps.
    EXPECT_EQ(DimsFunctionUtils::IncreaseIndex({1, 2, 3}, shape, 1), (DimsVector{0, 0, 0}));
    // The last axis moves fastest: 1 + 13 = 14 leaves 2 and carries 3, the middle axis turns 3
    // into 0 and carries 1, and the first axis becomes 1.
    EXPECT_EQ(DimsFunctionUtils::IncreaseIndex({0, 0, 1}, shape, 13), (DimsVector{1, 0, 2}));
    // A zero axis absorbs the carry instead of looping forever.
    EXPECT_EQ(DimsFunctionUtils::IncreaseIndex({0, 0, 3}, {2, 0, 4}, 1), (DimsVector{0, 1, 0}));

    // Walking every offset in order visits each index once.
    DimsVector index(shape.size(), 0);
    // The shape has 2 * 3 * 4 = 24 elements, so the final step wraps the index back to zeros.
    for (int offset = 0; offset < 24; ++offset) {
        ASSERT_EQ(DimsOffsetUtils::ConvertIndexToOffset(shape, index), offset);
        index = DimsFunctionUtils::IncreaseIndex(std::move(index), shape, 1);
    }
    EXPECT_EQ(index, (DimsVector{0, 0, 0}));

    // The C++ remainder keeps the sign of the left operand, so -7 % 4 is -3 and not 1. A zero dim
    // gives 0 instead of a division, and an entry past the shape stays as it is.
    EXPECT_EQ(DimsFunctionUtils::ModIndex({5, -7, 3, 9}, {3, 4, 0}), (DimsVector{2, -3, 0, 9}));
    // INT_MIN % -1 is undefined in C++ because the quotient does not fit in an int, so the 0 has
    // to be found without computing it.
    EXPECT_EQ(DimsFunctionUtils::ModIndex({INT_MIN}, {-1}), (DimsVector{0}));
}

TEST(DimsFunctionUtilsTest, StridesAndDims) {
    // Each stride is the product of the dims behind it: 3 * 4 = 12, then 4, then 1.
    EXPECT_EQ(DimsFunctionUtils::StrideOfShape({2, 3, 4}), (DimsVector{12, 4, 1}));
    EXPECT_EQ(DimsFunctionUtils::GetDimsStep({2, 3, 4}), (DimsVector{12, 4, 1}));
    EXPECT_TRUE(DimsFunctionUtils::StrideOfShape({}).empty());

    const DimsVector dims{2, 3, 4};
    EXPECT_EQ(DimsFunctionUtils::GetDim(dims, 1), 3);
    // A negative index does not count from the back here, unlike the axes of StrideSlice.
    // Positions outside the list read as 1, which leaves a product unchanged.
    EXPECT_EQ(DimsFunctionUtils::GetDim(dims, -1), 1);
    EXPECT_EQ(DimsFunctionUtils::GetDim(dims, 3), 1);
    EXPECT_EQ(DimsFunctionUtils::GetDimProduct(dims, 1), 12);
    // The third argument is an end that is not included, so 2 to 2 covers no dims and gives the
    // empty product, 1.
    EXPECT_EQ(DimsFunctionUtils::GetDimProduct(dims, 2, 2), 1);
    // The dims from index 1 on multiply to 0 * 4 = 0, but the result is 1, so this function cannot
    // be used to detect an empty tensor.
    EXPECT_EQ(DimsFunctionUtils::GetDimProduct({2, 0, 4}), 1);
}

}  // namespace
}  // namespace krni
