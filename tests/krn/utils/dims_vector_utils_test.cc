/*
 * Pins the arithmetic of the shape helpers with small tables: products over a range of dims,
 * elementwise max, min and equality, layout swaps, and offset/index conversion. Count and
 * CheckedCount take the same dims and range but part on large products: Count narrows to int,
 * while CheckedCount returns kCountOverflow. The tests share no state.
 */
#include "krn/utils/dims_vector_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace krni {
namespace {

// The range is half open, so {2, 3, 4} from 0 to 2 gives 2 * 3 = 6. An end that is negative or
// past the size means the size, and an empty range gives 1, the neutral product.
TEST(DimsVectorUtilsTest, Count) {
    struct Case {
        DimsVector dims;
        int start, end, expected;
    } cases[] = {
        {{}, 0, -1, 1},        {{1, 3, 0, 5}, 0, -1, 0}, {{2, 3, 4}, 1, -1, 12}, {{2, 3, 4}, 0, 2, 6},
        {{2, 3, 4}, 2, 1, 1},  {{2, 3, 4}, 0, 10, 24},   {{2, 3, 4}, 0, -7, 24},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DimsVectorUtils::Count(c.dims, c.start, c.end), c.expected) << c.start << "," << c.end;
    }
}

TEST(DimsVectorUtilsTest, CountOverflowIsDefined) {
    // 2^16 * 2^16 does not fit int; the narrowing is defined (no UB report).
    const int n = DimsVectorUtils::Count({65536, 65536});
    EXPECT_EQ(n, 0);
    // Three large factors pass 64 bits too; the 32-bit wrap is kept.
    EXPECT_EQ(DimsVectorUtils::Count({1 << 30, 1 << 30, 3}), 0);
    EXPECT_EQ(DimsVectorUtils::Count({-2, 1 << 30, 1 << 30, 3}), 0);
    // 65537 cubed is 2^48 + 3 * 2^32 + 3 * 2^16 + 1, so the low 32 bits hold 196609. The expected
    // value is multiplied as unsigned because signed overflow would be undefined.
    EXPECT_EQ(DimsVectorUtils::Count({65537, 65537, 65537}), static_cast<int>(65537u * 65537u * 65537u));
}

// 46340 squared is 2147395600 and fits int; 46341 squared is 2147488281 and does not. A zero dim
// gives 0 and a negative one gives -1, even after huge factors or where two negatives would
// multiply to a positive. Dims outside the range have no say.
TEST(DimsVectorUtilsTest, CheckedCountStopsPastIntMax) {
    const int64_t overflow = DimsVectorUtils::kCountOverflow;
    struct Case {
        DimsVector dims;
        int start, end;
        int64_t expected;
    } cases[] = {
        {{}, 0, -1, 1},
        {{2, 3, 4}, 1, -1, 12},
        {{2, 3, 4}, 3, -1, 1},
        {{1, 1, 46340, 46340}, 0, -1, 46340LL * 46340},
        {{1, 1, 46341, 46341}, 0, -1, overflow},
        {{1, 1 << 21, 1 << 21, 1 << 22}, 0, -1, overflow},  // wraps to 0 as a plain 64-bit product
        {{1 << 30, 1 << 30, 0}, 0, -1, 0},
        {{1, -2, -2, 4}, 0, -1, -1},
        {{1 << 30, 1 << 30, -1}, 0, -1, -1},
        {{1, -2, 3}, 2, -1, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DimsVectorUtils::CheckedCount(c.dims, c.start, c.end), c.expected) << c.dims.size() << "@" << c.start;
    }
    EXPECT_EQ(DimsVectorUtils::CheckedProduct({int64_t(INT_MAX) + 3, 1}), overflow);
    EXPECT_EQ(DimsVectorUtils::CheckedProduct({INT_MAX, 1}), INT_MAX);
    EXPECT_TRUE(DimsVectorUtils::MagnitudeCountFitsInt({1, -1, 46340, 46340}));
    EXPECT_FALSE(DimsVectorUtils::MagnitudeCountFitsInt({1, -46341, 46341}));
    // INT_MIN has magnitude 2^31, one more than INT_MAX.
    EXPECT_FALSE(DimsVectorUtils::MagnitudeCountFitsInt({INT_MIN}));
}

TEST(DimsVectorUtilsTest, MaxMinEqual) {
    EXPECT_EQ(DimsVectorUtils::Max({1, 5}, {3, 2, 7}), (DimsVector{3, 5, 7}));
    EXPECT_EQ(DimsVectorUtils::Max({1, 5}, {3, 2, 7}, 1), (DimsVector{3, 5, 7}));
    // Dims before the start come from the longer vector uncompared, which is why index 1 is 2 here
    // and not 5.
    EXPECT_EQ(DimsVectorUtils::Max({1, 5}, {3, 2, 7}, 2), (DimsVector{3, 2, 7}));
    EXPECT_EQ(DimsVectorUtils::Min({4, 4}, {3, 5}), (DimsVector{3, 4}));
    EXPECT_EQ(DimsVectorUtils::Min({4, 4}, {3, 5}, 0, 0), (DimsVector{4, 4}));
    EXPECT_TRUE(DimsVectorUtils::Equal({1, 2, 3}, {1, 9, 3}, 2));
    EXPECT_FALSE(DimsVectorUtils::Equal({1, 2}, {1, 2, 3}));
    EXPECT_FALSE(DimsVectorUtils::Equal({}, {}));
    EXPECT_FALSE(DimsVectorUtils::Equal({1}, {1}, -1));
    EXPECT_TRUE(DimsVectorUtils::Equal({1, 2}, {1, 3}, 0, 1));
}

TEST(DimsVectorUtilsTest, LayoutsAndOffsets) {
    const DimsVector nhwc = DimsVectorUtils::NCHW2NHWC({1, 3, 224, 112});
    EXPECT_EQ(nhwc, (DimsVector{1, 224, 112, 3}));
    EXPECT_EQ(DimsVectorUtils::NHWC2NCHW(nhwc), (DimsVector{1, 3, 224, 112}));
    // With strides 12, 4 and 1 for dims {2, 3, 4}, offset 23 is 1 * 12 + 2 * 4 + 3.
    EXPECT_EQ(DimsOffsetUtils::ConvertOffsetToIndex({2, 3, 4}, 23), (DimsVector{1, 2, 3}));
    EXPECT_EQ(DimsOffsetUtils::ConvertIndexToOffset({2, 3, 4}, {1, 2, 3}), 23);
    EXPECT_TRUE(DimsOffsetUtils::ConvertOffsetToIndex({}, 5).empty());
    EXPECT_EQ(DimsOffsetUtils::ConvertIndexToOffset({}, {}), 0);
}

}  // namespace
}  // namespace krni
