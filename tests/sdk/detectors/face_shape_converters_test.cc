/*
 * Checks how a face shape of up to 256 slots is turned into the 94, 256 and 83 point layouts,
 * moved by a transform and measured as rectangles. Input coordinates encode their slot number, and
 * outputs start at a marker value with guard entries behind them, so a test can tell which slot
 * was read, how many entries were written and whether a write ran past the end. Dense shapes are
 * thinned and sparse ones are largely copied, with some nose points interpolated. The 83 points
 * are derived from the 94, so those must be filled first.
 */
#include "sdk/detectors/face_shape_converters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/face_shapes.h"

namespace vqailib {
namespace {

using nimbo_test::kDenseShapeCounts;
using nimbo_test::kSparseShapeCounts;
using nimbo_test::NumberedFaceShape;

// Numbered shapes hold no negative coordinate or visibility, so a converted value cannot be
// mistaken for this marker.
constexpr float kConverterUnwritten = -7.0f;

// A 94- or 256-point output with guard entries after it.
struct ConverterOutput {
    // Four extra entries follow the n real ones in both arrays, so an overrun lands in owned
    // memory and can be detected.
    explicit ConverterOutput(int n) : n(n), points(n + 4, {kConverterUnwritten, kConverterUnwritten}), visibility(n + 4, kConverterUnwritten) {}
    // The converters take rows of two floats. Each std::array<float, 2> stores just such a pair
    // and the vector is contiguous, so the buffer can be viewed that way. The pointer holds as
    // long as the vector is not resized.
    float (*Points())[2] { return reinterpret_cast<float(*)[2]>(points.data()); }
    // Looks at x alone and leaves the guards out, so the result is the number of real outputs that
    // were written.
    int Written() const {
        int count = 0;
        for (int i = 0; i < n; ++i) {
            count += points[i][0] != kConverterUnwritten;
        }
        return count;
    }
    // Both arrays have the same length, so one index checks a guard's point and visibility
    // together.
    bool GuardsIntact() const {
        for (size_t i = n; i < points.size(); ++i) {
            if (points[i][0] != kConverterUnwritten || points[i][1] != kConverterUnwritten || visibility[i] != kConverterUnwritten) {
                return false;
            }
        }
        return true;
    }
    // Output i took the point and visibility of slot.
    void ExpectSlot(int i, int slot) const {
        // Exact comparison works because the value is a plain copy; slot 14 must give (14, 1014)
        // and 0.014. Interpolated outputs need a tolerant comparison instead.
        EXPECT_EQ(points[i][0], static_cast<float>(slot)) << "output " << i;
        EXPECT_EQ(points[i][1], 1000.0f + slot) << "output " << i;
        EXPECT_EQ(visibility[i], slot / 1000.0f) << "output " << i;
    }
    int n;
    std::vector<std::array<float, 2>> points;
    std::vector<float> visibility;
};

TEST(FaceShapeConvertersTest, DenseShapeGives94PointsFromTheirSlots) {
    const jx_face_shape_t shape = NumberedFaceShape(kDenseShapeCounts);
    ConverterOutput out(94);
    EXPECT_EQ(Extract256To94Points(shape, out.Points(), out.visibility.data()), 0);
    EXPECT_EQ(out.Written(), 94);
    EXPECT_TRUE(out.GuardsIntact());
    // Eyebrows every second slot, eyes every third, 13 nose slots, mouth every
    // third without offsets 36 and 54, contour every second, six group-6 slots.
    const std::vector<std::pair<int, int>> rows = {
        {0, 0},    {7, 14},   {8, 16},   {15, 30},  {16, 32},  {23, 53},  {24, 56},  {31, 77},  {32, 80},
        {33, 84},  {34, 98},  {37, 89},  {44, 100}, {45, 102}, {56, 135}, {57, 141}, {62, 159}, {66, 171},
        {67, 174}, {87, 214}, {88, 222}, {90, 224}, {91, 231}, {92, 240}, {93, 247},
    };
    // The jump in the mouth rows shows the skipped offset: output 56 is offset 33, slot 102 + 33 =
    // 135, while output 57 passes over 36 and takes offset 39, slot 141. Nose slots follow no
    // regular step, as outputs 33 and 34 read 84 and 98.
    for (const auto& row : rows) {
        out.ExpectSlot(row.first, row.second);
    }
    EXPECT_FALSE(HasFatalFailure());
}

TEST(FaceShapeConvertersTest, SparseShapeGives94PointsWithNoseMidpoints) {
    const jx_face_shape_t shape = NumberedFaceShape(kSparseShapeCounts);
    ConverterOutput out(94);
    EXPECT_EQ(Extract130To94Points(shape, out.Points(), out.visibility.data()), 0);
    EXPECT_EQ(out.Written(), 94);
    EXPECT_TRUE(out.GuardsIntact());
    const std::vector<std::pair<int, int>> rows = {
        {0, 0},   {7, 7},    {8, 16},   {15, 23},  {16, 32},  {23, 39},  {24, 56},  {31, 63},
        {32, 80}, {36, 87},  {38, 90},  {44, 100}, {45, 102}, {66, 123}, {67, 174}, {87, 214},
        {88, 222}, {93, 227},
    };
    // Eyebrows, eyes and mouth are read one slot after another here, so output 7 is slot 7. The
    // contour is still thinned: output 87 is slot 174 + 2 * 20 = 214.
    for (const auto& row : rows) {
        out.ExpectSlot(row.first, row.second);
    }
    // Output 37 is the midpoint of nose points 8 and 9 with point 8's
    // visibility; output 41 that of nose points 14 and 13.
    EXPECT_FLOAT_EQ(out.points[37][0], 88.5f);
    EXPECT_FLOAT_EQ(out.points[37][1], 1088.5f);
    // Visibility is not averaged with the position: slot 88's 0.088 is kept, not 0.0885.
    EXPECT_FLOAT_EQ(out.visibility[37], 88 / 1000.0f);
    EXPECT_FLOAT_EQ(out.points[41][0], 93.5f);
    // The first point named, 14, lends its visibility, so slot 94 counts although 93 is the lower
    // slot.
    EXPECT_FLOAT_EQ(out.visibility[41], 94 / 1000.0f);

    // Extract94PointAndVisibility picks the path by its flag.
    ConverterOutput dense(94);
    // Output 7 tells the two paths apart: slot 14 when the flag asks for the 256-slot layout, slot
    // 7 otherwise.
    Extract94PointAndVisibility(NumberedFaceShape(kDenseShapeCounts), dense.Points(), dense.visibility.data(), true);
    dense.ExpectSlot(7, 14);
    ConverterOutput sparse(94);
    Extract94PointAndVisibility(shape, sparse.Points(), sparse.visibility.data(), false);
    sparse.ExpectSlot(7, 7);
}

TEST(FaceShapeConvertersTest, All256PointsArePackedGroupAfterGroup) {
    ConverterOutput dense(256);
    Extract256PointAndVisibility(NumberedFaceShape(kDenseShapeCounts), dense.Points(), dense.visibility.data());
    EXPECT_EQ(dense.Written(), 256);
    // Steps of 17 hit both ends, since 15 * 17 = 255. In a dense shape no group has unused slots,
    // so output and slot numbers agree.
    for (int k = 0; k < 256; k += 17) {
        dense.ExpectSlot(k, k);
    }
    ConverterOutput sparse(256);
    Extract256PointAndVisibility(NumberedFaceShape(kSparseShapeCounts), sparse.Points(), sparse.visibility.data());
    // The sparse shape leaves gaps between its groups, and packing closes them. The first eyebrow
    // has 8 points, so output 8 is the next group's first slot, 16, and the last of the 130
    // outputs comes from slot 227.
    EXPECT_EQ(sparse.Written(), 130);
    sparse.ExpectSlot(8, 16);
    sparse.ExpectSlot(129, 227);
    // Null outputs: nothing happens.
    Extract256PointAndVisibility(NumberedFaceShape(kDenseShapeCounts), nullptr, dense.visibility.data());
    // A missing visibility array still returns 0, so the return value does not reveal that an
    // output was null.
    EXPECT_EQ(Extract130To94Points(NumberedFaceShape(kSparseShapeCounts), sparse.Points(), nullptr), 0);
}

TEST(FaceShapeConvertersTest, OutOfRangeCountsStayInsideEveryArray) {
    for (const std::array<int32_t, 7>& counts : {std::array<int32_t, 7>{200, 20, 300, 500, 1000, 99, 99},
                                                 std::array<int32_t, 7>{-5, -1, -100, -3, -1, -7, -2}}) {
        // The first set of counts exceeds what the groups can hold and the second is negative.
        // Counts must be limited before they are used as loop bounds or indexes.
        const jx_face_shape_t shape = NumberedFaceShape(counts);
        ConverterOutput sparse(94), dense(94), all(256);
        Extract130To94Points(shape, sparse.Points(), sparse.visibility.data());
        Extract256To94Points(shape, dense.Points(), dense.visibility.data());
        Extract256PointAndVisibility(shape, all.Points(), all.visibility.data());
        EXPECT_TRUE(sparse.GuardsIntact()) << counts[0];
        EXPECT_TRUE(dense.GuardsIntact()) << counts[0];
        EXPECT_TRUE(all.GuardsIntact()) << counts[0];
        if (counts[0] > 0) {
            // Clamped counts are the dense layout's.
            EXPECT_EQ(dense.Written(), 94);
            EXPECT_EQ(sparse.Written(), 94);
            EXPECT_EQ(all.Written(), 256);
        } else {
            // Only the fixed nose points.
            EXPECT_EQ(dense.Written(), 13);
            EXPECT_EQ(all.Written(), 0);
        }

        // A transform moves at most the 256 slots: visibility and scores stay.
        jx_face_shape_t moved = shape;
        JexaFaceShapeApplyTransform(&moved, VQAffineTransform(1, 0, 0, 1, 5, 5));
        // Comparing the whole array byte for byte also catches a stray write to a slot that no
        // group uses.
        EXPECT_EQ(std::memcmp(moved.visibility, shape.visibility, sizeof(shape.visibility)), 0);
        EXPECT_EQ(moved.score, 0.5f);
        EXPECT_EQ(moved.occlusion, 0.5f);
        const VQAIRect4f bounds = ComputeMaxRectWithShape(&shape);
        // Both count sets meet these limits: clamped counts reach at most slot 255, and empty
        // groups give zero rectangles.
        EXPECT_GE(bounds.x, 0.0f);
        EXPECT_LE(bounds.x + bounds.w, 255.0f);
    }
}

TEST(FaceShapeConvertersTest, TransformMovesOnlyCountedPoints) {
    jx_face_shape_t shape = NumberedFaceShape(kSparseShapeCounts);
    // x' = -y + 10, y' = x + 20
    JexaFaceShapeApplyTransform(&shape, VQAffineTransform(0, 1, -1, 0, 10, 20));
    // Slot 7 is the last of the first eyebrow's 8 points: (7, 1007) becomes (-997, 27).
    EXPECT_EQ(shape.points[7][0], -1007.0f + 10.0f);
    EXPECT_EQ(shape.points[7][1], 27.0f);
    EXPECT_EQ(shape.points[8][0], 8.0f);  // beyond the eyebrow count
    // Slot 227 is the last counted one, with y 227 + 20 = 247. Slot 228 is not counted and keeps
    // its 1228.
    EXPECT_EQ(shape.points[227][1], 247.0f);
    EXPECT_EQ(shape.points[228][1], 1228.0f);
    EXPECT_EQ(shape.visibility[7], 7 / 1000.0f);
    JexaFaceShapeApplyTransform(nullptr, VQAffineTransform());
}

TEST(FaceShapeConvertersTest, BoundingRectangles) {
    const float one[1][2] = {{3.0f, 4.0f}};
    // One point gives a rectangle of zero size at that point, because width and height are plain
    // differences with no added pixel.
    const VQAIRect4f single = ComputeMaxRectWithPoints(one, 1);
    EXPECT_EQ(single.x, 3.0f);
    EXPECT_EQ(single.y, 4.0f);
    EXPECT_EQ(single.w, 0.0f);
    EXPECT_EQ(single.h, 0.0f);
    const jx_pointf_t points[3] = {{1, 9}, {-2, 5}, {4, 6}};
    const VQAIRect4f r = ComputeMaxRectWithPoints(points, 3);
    // The extremes may come from different points: x runs from -2 to 4 and y from 5 to 9.
    EXPECT_EQ(r.x, -2.0f);
    EXPECT_EQ(r.y, 5.0f);
    EXPECT_EQ(r.w, 6.0f);
    EXPECT_EQ(r.h, 4.0f);
    EXPECT_EQ(ComputeMaxRectWithPoints(points, 0).w, 0.0f);
    // The cast picks the jx_pointf_t overload, since a bare nullptr would also fit the float pair
    // version.
    EXPECT_EQ(ComputeMaxRectWithPoints(static_cast<const jx_pointf_t*>(nullptr), 3).w, 0.0f);

    // The second rectangle has no area but still takes part in the union: it lifts the top to 2,
    // while the first one's bottom edge stays at 15, giving height 13.
    const VQAIRect4f rects[2] = {{10, 10, 5, 5}, {12, 2, 0, 0}};
    const VQAIRect4f u = ComputeMaxRectWithRects(rects, 2);
    EXPECT_EQ(u.x, 10.0f);
    EXPECT_EQ(u.y, 2.0f);
    EXPECT_EQ(u.w, 5.0f);
    EXPECT_EQ(u.h, 13.0f);
    EXPECT_EQ(ComputeMaxRectWithRects(nullptr, 2).w, 0.0f);

    // Group 6 is left out of the shape's rectangle.
    jx_face_shape_t shape = NumberedFaceShape(kDenseShapeCounts);
    VQAIRect4f bounds = ComputeMaxRectWithShape(&shape);
    EXPECT_EQ(bounds.x, 0.0f);
    EXPECT_EQ(bounds.w, 221.0f);
    EXPECT_EQ(bounds.y, 1000.0f);
    // Without eye points both eye rectangles are (0, 0, 0, 0): the union
    // reaches the origin.
    shape.counts[0] = 0;
    // The shift puts the real points at x 50 to 271, so an x of 0 can come only from the empty eye
    // rectangles. The width then reaches from 0 to 221 + 50 = 271.
    for (int k = 0; k < 256; ++k) {
        shape.points[k][0] += 50.0f;
    }
    bounds = ComputeMaxRectWithShape(&shape);
    EXPECT_EQ(bounds.x, 0.0f);
    EXPECT_EQ(bounds.y, 0.0f);
    EXPECT_EQ(bounds.w, 271.0f);
    EXPECT_EQ(ComputeMaxRectWithShape(nullptr).w, 0.0f);
}

TEST(FaceShapeConvertersTest, EightyThreePointsFromNinetyFour) {
    float points94[94][2];
    float visibility94[94];
    for (int i = 0; i < 94; ++i) {
        // x grows evenly but y grows with the square of i, so an averaged point differs from the
        // point in the middle: points 0 and 2 have mean y 101, while point 1 has 100.5.
        points94[i][0] = 3.0f * i;
        points94[i][1] = 100.0f + 0.5f * i * i;
        visibility94[i] = (i % 7) / 7.0f;
    }
    float points83[83][2];
    float visibility83[83];
    VQAITransJX2Facepp90V2(&points94[0][0], &points83[0][0]);
    VQAITransJX2FaceppVis90V2(visibility94, visibility83);
    // Output 43 is the mean of the first eye's eight points.
    float mean_x = 0.0f, mean_y = 0.0f, mean_v = 0.0f;
    for (int i = 16; i <= 23; ++i) {
        mean_x += points94[i][0] / 8.0f;
        mean_y += points94[i][1] / 8.0f;
        mean_v += visibility94[i] / 8.0f;
    }
    // Both sides are float sums that may round differently, hence the tolerance. For points 16 to
    // 23 the mean x is 3 * 19.5 = 58.5.
    EXPECT_NEAR(points83[43][0], mean_x, 1e-3);
    EXPECT_NEAR(points83[43][1], mean_y, 1e-3);
    EXPECT_NEAR(visibility83[43], mean_v, 1e-6);
    // Copies, midpoints, weighted sums; visibility has no eye adjustment.
    EXPECT_EQ(points83[1][0], points94[69][0]);
    EXPECT_FLOAT_EQ(points83[0][1], (points94[67][1] + points94[68][1]) * 0.5f);
    // The weights 0.45, 0.45 and 0.1 add up to 1, so the blend stays within the range of its
    // inputs.
    EXPECT_FLOAT_EQ(visibility83[56], 0.45f * visibility94[36] + 0.45f * visibility94[35] + 0.1f * visibility94[32]);
    EXPECT_EQ(visibility83[40], visibility94[21]);
    EXPECT_EQ(visibility83[76], visibility94[55]);
    EXPECT_NE(points83[40][0], points94[21][0]);  // pulled toward the eye corner

    // The helpers.
    float x = -1.0f, y = -1.0f;
    // Both ends are included: points 2 and 3 have x 6 and 9, mean 7.5.
    getArrayMiddleV2(&points94[0][0], 2, 3, &x, &y);
    EXPECT_FLOAT_EQ(x, 7.5f);
    // A range whose end lies before its start writes zeros; the 7.5 from the call above does not
    // survive.
    getArrayMiddleV2(&points94[0][0], 3, 2, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // This one averages the two named points and ignores those between: x 0 and 6 give 3, y 100
    // and 102 give 101.
    getMiddleV2(&points94[0][0], 0, 2, &x, &y);
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, 101.0f);
    const float values[4] = {1.0f, 2.0f, 4.0f, 8.0f};
    // The two ends give (2 + 8) / 2 = 5, while the mean over the whole range below is 15 / 4 =
    // 3.75.
    EXPECT_FLOAT_EQ(getMiddleFloat(values, 1, 3), 5.0f);
    EXPECT_FLOAT_EQ(getArrayMiddleFloat(values, 0, 3), 3.75f);
    EXPECT_EQ(getArrayMiddleFloat(values, 2, 1), 0.0f);
}

TEST(FaceShapeConvertersTest, RectanglesTruncateSafely) {
    // Fractions are cut toward zero, so -3.7 becomes -3 and not -4. A float outside the int32_t
    // range has no defined conversion in C++, so 1e20 must be limited to the maximum beforehand.
    const jx_rect_t r = TruncateRectToJX(VQAIRect4f{10.9f, -3.7f, 20.2f, 1e20f});
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, -3);
    EXPECT_EQ(r.width, 20);
    EXPECT_EQ(r.height, std::numeric_limits<int32_t>::max());
    // NaN fits no limit check and is answered with 0; -1e20 stops at the minimum.
    const jx_rect_t nan = TruncateRectToJX(VQAIRect4f{std::nanf(""), -1e20f, 0, 0});
    EXPECT_EQ(nan.x, 0);
    EXPECT_EQ(nan.y, std::numeric_limits<int32_t>::min());
}

}  // namespace
}  // namespace vqailib
