/*
 * Checks the steps that complete a face shape: closing nearly shut lip contours, then appending
 * arc, ring and centre points, and rating how much of the shape has low visibility. The point
 * lists grow by fixed amounts and later steps address points by index, so the order matters: the
 * arc takes 117 points to 124 or ends the full list at 228, after which the rings bring 228 to 256
 * or the centre points bring 124 to 130. Coincident points are fed in throughout, since a zero
 * width or distance must not turn into NaN.
 */
#include "face_alignment/shape_completion.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "face_alignment/contour_closure.h"
#include "face_alignment/dense_shape_assembly.h"
#include "face_alignment/jx_face_alignment.h"
#include "support/face_shapes.h"

using nimbo_test::SparseFaceParams;
using nimbo_test::SyntheticDenseShape;
using nimbo_test::SyntheticSparseShape;

namespace {

using Points = std::vector<cv::Point2f>;

float Distance(const cv::Point2f& a, const cv::Point2f& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Where the first point of each pair went, as a share of the way to the other.
void ExpectPairsMoved(const Points& before, const Points& after, const std::vector<std::pair<int, int>>& pairs,
                      double share, double tolerance) {
    for (auto [i, j] : pairs) {
        const float d = Distance(before[i], before[j]);
        // A pair that already coincides would pass with any share, so the pair must start clearly
        // apart.
        ASSERT_GT(d, 0.5f) << i;
        // Both points move by the same share towards each other: 0.5 makes them meet in the
        // middle, 0.25 halves their distance, 0 leaves them.
        const cv::Point2f expected_i = before[i] + static_cast<float>(share) * (before[j] - before[i]);
        const cv::Point2f expected_j = before[j] + static_cast<float>(share) * (before[i] - before[j]);
        EXPECT_LE(Distance(after[i], expected_i), tolerance * d + 1e-5f) << i;
        EXPECT_LE(Distance(after[j], expected_j), tolerance * d + 1e-5f) << j;
    }
}

std::vector<std::pair<int, int>> Pairs(int first, int last, int count) {
    std::vector<std::pair<int, int>> pairs;
    for (int j = 0; j < count; ++j) {
        // Partners run inwards from both ends of the loop: Pairs(81, 115, 17) goes from (81, 115)
        // to (97, 99) and leaves 98 in the middle.
        pairs.emplace_back(first + j, last - j);
    }
    return pairs;
}

// A face near the origin, where float coordinates resolve a millionth of a pair.
SparseFaceParams Params(float outer_half, float inner_half) {
    SparseFaceParams p;
    p.centre = cv::Point2f(0.0f, -40.0f);
    p.mouth_half_width = 25.0f;
    p.outer_half_opening = outer_half;
    p.inner_half_opening = inner_half;
    return p;
}

}  // namespace

TEST(ContourClosureTest, FactorAtItsLandmarks) {
    EXPECT_NEAR(ContourClosureFactor(0.0), 0.5, 1e-6);
    // The factor falls from 0.5 to 0 as the opening ratio grows, and is half way down at 0.05.
    EXPECT_DOUBLE_EQ(ContourClosureFactor(0.05), 0.25);
    EXPECT_LT(ContourClosureFactor(0.1), 1e-6);
    EXPECT_EQ(ContourClosureFactor(std::numeric_limits<double>::infinity()), 0.0);
    // A mouth of zero width gives 0/0, and NaN is treated like a closed mouth.
    EXPECT_NEAR(ContourClosureFactor(std::nan("")), 0.5, 1e-6);
}

// Openings are measured against the mouth width 50: 0 closes, 2.5 (1/20)
// moves a quarter of the way, 10 (1/5) leaves the points in place.
TEST(ContourClosureTest, SparseLoopsCloseByTheirOpening) {
    struct Case {
        float opening;
        double share;
        double tolerance;
    };
    const Case cases[] = {{0.0f, 0.5, 1e-6}, {2.5f, 0.25, 1e-5}, {10.0f, 0.0, 1e-6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opening);
        // P57-P63 and P68-P73 stand at the opening; the other pairs of both
        // loops at their own distances.
        Points source = SyntheticSparseShape(Params(3.0f, 3.0f));
        // These two pairs set the measured opening of the outer and inner loop. At opening 0 their
        // points coincide, so they are left out of the pairs checked below.
        source[57] = source[68] = cv::Point2f(0.0f, -c.opening / 2);
        source[63] = source[73] = cv::Point2f(0.0f, c.opening / 2);
        Points destination = source;
        destination[0] = cv::Point2f(-7.0f, -7.0f);  // not paired: stays as it is
        // Distances are measured in source and results are written to destination, which is why
        // the changed point 0 survives.
        CloseSparseContours(source, destination);
        EXPECT_EQ(destination[0], cv::Point2f(-7.0f, -7.0f));
        ExpectPairsMoved(source, destination, {{55, 65}, {56, 64}, {58, 62}, {59, 61}}, c.share, c.tolerance);
        ExpectPairsMoved(source, destination, {{66, 75}, {67, 74}, {69, 72}, {70, 71}}, c.share, c.tolerance);
        // Points 54 and 60 have no partner, so closing must not move them.
        EXPECT_EQ(destination[54], source[54]);
        EXPECT_EQ(destination[60], source[60]);
    }
}

TEST(ContourClosureTest, DenseLoopsCloseAgainstTheirOwnWidth) {
    // The dense loops of a face whose inner lips touch and whose outer lips
    // stand a fifth of the width apart.
    Points source = SyntheticDenseShape(Params(5.0f, 0.0f));
    // The measured inner distance becomes exactly 0, so the inner loop closes fully.
    source[125] = source[143];
    for (int j = 0; j < 8; ++j) {
        // Each of these pairs is pushed 2 further apart, which gives it a distance to close.
        source[117 + j].y -= 1.0f;  // inner pairs apart, but for the measured one
        source[151 - j].y += 1.0f;
    }
    Points destination = source;
    CloseDenseContours(source, destination);
    ExpectPairsMoved(source, destination, Pairs(117, 151, 8), 0.5, 1e-6);
    // The outer opening is 10 against a width of 50, a ratio of 0.2, so this loop stays open
    // although the inner one closes.
    ExpectPairsMoved(source, destination, Pairs(81, 115, 17), 0.0, 1e-6);
}

TEST(ContourClosureTest, CollapsedMouthStaysFinite) {
    Points source(117, cv::Point2f(3.0f, 4.0f));
    Points destination = source;
    CloseSparseContours(source, destination);
    // Width and opening are both 0 here. NaN never equals anything, so this comparison also rules
    // it out.
    EXPECT_EQ(destination, source);
}

TEST(ShapeCompletionTest, ArcOnTheSparseAndTheFullLists) {
    Points points = SyntheticSparseShape();
    std::vector<float> v(117, 0.25f);
    AppendArcPoints(points, v);
    ASSERT_EQ(points.size(), 124u);
    ASSERT_EQ(v.size(), 124u);
    for (int i = 117; i < 124; ++i) {
        // New arc points count as fully visible, whatever the visibility of the others.
        EXPECT_EQ(v[i], 1.0f);
    }
    // The apex lies 2.6 anchor distances from point 43 through point 36.
    const cv::Point2f e = points[36], d = points[43];
    // The apex is the middle one of the seven points, index 120, and lies 1.6 anchor distances
    // beyond point 36.
    const cv::Point2f apex = d + 2.6f * (e - d);
    EXPECT_NEAR(points[120].x, apex.x, 1e-3);
    EXPECT_NEAR(points[120].y, apex.y, 1e-3);

    JXFaceAlignment engine({});
    Points full = SyntheticSparseShape();
    std::vector<float> fv(117, 0.25f);
    Points dense(158);
    AssembleFullShape(engine, dense, full, fv);
    AppendArcPoints(full, fv);
    EXPECT_EQ(full.size(), 228u);
    // Visibility is already at its final length of 256 here, while the 28 points still missing
    // come from AppendRingPoints.
    EXPECT_EQ(fv.size(), 256u);
}

TEST(ShapeCompletionTest, ArcOfCoincidentAnchorsIsFinite) {
    Points points(117, cv::Point2f(5.0f, 6.0f));
    std::vector<float> v(117, 1.0f);
    // The anchors are 0 apart, so there is no direction for the arc to follow.
    AppendArcPoints(points, v);
    for (const cv::Point2f& p : points) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

TEST(ShapeCompletionTest, RingsAroundTheEyeCentres) {
    Points points(228);
    for (int i = 0; i < 228; ++i) {
        points[i] = cv::Point2f(static_cast<float>(i), static_cast<float>(i % 7));
    }
    points[32] = {10, 50};
    points[44] = {30, 50};  // horizontal: the first ring starts straight left
    points[56] = {60, 40};
    points[68] = {80, 60};  // 45 degrees down: sine -0.707
    const cv::Point2f c1(20, 50), c2(70, 50);
    // On entry 215 and 216 are the eye centres, 217-220 two rim points for each eye, and 221-227
    // the arc.
    points[215] = c1;
    points[216] = c2;
    points[217] = {24, 50};
    points[218] = {20, 56};  // r1 = (6 + 4) / 2
    points[219] = {73, 50};
    points[220] = {70, 47};  // r2 = 3
    // Copied beforehand because the call moves the arc down to 215-221 and overwrites its old
    // place.
    const Points arc(points.begin() + 221, points.end());
    AppendRingPoints(points);
    // The four rim points are dropped and two rings of 16 are added: 228 - 4 + 32 = 256.
    ASSERT_EQ(points.size(), 256u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(points[215 + i], arc[i]);
    }
    EXPECT_EQ(points[222], c1);
    EXPECT_EQ(points[223], c2);
    EXPECT_NEAR(points[224].x, c1.x - 5.0f, 1e-4);
    EXPECT_NEAR(points[224].y, c1.y, 1e-4);
    // Sixteen points per ring are 22.5 degrees apart, so four steps make the quarter turn.
    EXPECT_NEAR(points[228].x, c1.x, 1e-4);  // a quarter turn on: below c1
    EXPECT_NEAR(points[228].y, c1.y + 5.0f, 1e-4);
    const double alpha2 = -M_PI / 4;
    // The second ring starts at about (72.12, 47.88), up and to the right of c2.
    EXPECT_NEAR(points[240].x, c2.x + 3.0 * std::cos(alpha2), 1e-4);
    EXPECT_NEAR(points[240].y, c2.y + 3.0 * std::sin(alpha2), 1e-4);

    // Coincident line points give an angle of 0, not a ring of NaN.
    points.resize(228);
    // The first call moved the arc over these slots, so the centre and rim points must be put back
    // before the second.
    points[215] = c1, points[216] = c2, points[217] = {24, 50}, points[218] = {20, 56};
    points[44] = points[32];
    AppendRingPoints(points);
    EXPECT_NEAR(points[224].x, c1.x - 5.0f, 1e-4);
    EXPECT_NEAR(points[224].y, c1.y, 1e-4);
}

TEST(ShapeCompletionTest, CentrePointsOfTheReducedList) {
    Points points(124);
    std::vector<float> v(124);
    for (int i = 0; i < 124; ++i) {
        // y is twice x, so averaging has to be right in both coordinates.
        points[i] = cv::Point2f(static_cast<float>(i), static_cast<float>(2 * i));
        v[i] = i / 124.0f;
    }
    AppendCentrePoints(points);
    AppendCentreVisibility(v);
    ASSERT_EQ(points.size(), 130u);
    ASSERT_EQ(v.size(), 130u);
    EXPECT_EQ(points[124], cv::Point2f(19, 38));  // mean of 16, 18, 20, 22
    EXPECT_EQ(points[125], cv::Point2f(27, 54));
    EXPECT_EQ(points[126], cv::Point2f(17.5f, 35));
    EXPECT_EQ(points[127], cv::Point2f(19.5f, 39));
    EXPECT_EQ(points[128], cv::Point2f(27.5f, 55));
    EXPECT_EQ(points[129], cv::Point2f(25.5f, 51));
    // Visibility is averaged over the same indices as the points.
    EXPECT_FLOAT_EQ(v[124], 19 / 124.0f);
    EXPECT_FLOAT_EQ(v[129], 25.5f / 124.0f);
}

TEST(ShapeCompletionTest, LowVisibilityRatio) {
    JXFaceAlignment engine({});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int points;
        std::vector<float> visibility;
        float ratio;
    };
    std::vector<float> mixed(256, 1.0f);
    mixed[0] = 0.69f;
    // NaN compares false with the threshold either way, so it counts as low only if the test asks
    // for "not at least 0.7".
    mixed[1] = nan;
    mixed[2] = 0.7f;
    const Case cases[] = {
        {"all visible", 256, std::vector<float>(256, 1.0f), 0.0f},
        {"all low", 256, std::vector<float>(256, 0.1f), 256.0f / 216.0f},
        {"reduced all low", 130, std::vector<float>(130, 0.0f), 130.0f / 118.0f},
        {"NaN counts as low, the threshold itself does not", 256, mixed, 2.0f / 216.0f},
        {"too short to keep anything", 5, std::vector<float>(5, 0.0f), 0.0f},
    };
    for (const Case& c : cases) {
        // The divisor is smaller than the list, 216 for 256 entries and 118 for 130, so the ratio
        // can exceed 1: all low gives about 1.19. Five low entries still give 0.
        EXPECT_FLOAT_EQ(LowVisibilityRatio(engine, Points(c.points), c.visibility), c.ratio) << c.name;
    }
}
