/*
 * Checks the 2x2 singular value decomposition, the smoothed similarity estimate and the affine
 * transform's inverse against known answers and OpenCV's general routines. The similarity tests
 * build a target with Similar, turn it into a Reference with Normalise, and hand the estimator its
 * points, mean and scale separately. The record vector carries state between calls: an empty one
 * makes a call stand alone, a filled one is blended into the result and then overwritten. Tests
 * that need unblended values therefore run the same input through an empty record of its own.
 */
#include "face_alignment/similarity_transform.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "support/face_shapes.h"

using nimbo_test::SyntheticSparseShape;

namespace {

using Points = std::vector<cv::Point2f>;

// Entries are compared in row-major order, so entry 1 is row 0, column 1. A tolerance of 0 demands
// equal values, and a NaN on either side fails at any tolerance.
void ExpectMatNear(const cv::Matx22d& a, const cv::Matx22d& b, double tolerance) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a.val[i], b.val[i], tolerance) << "entry " << i;
    }
}

// A reference shape as the alignment engine keeps it: normalised points with
// the mean and RMS scale that undo the normalisation.
struct Reference {
    // Each is (raw - mean) / scale, so raw = point * scale + mean.
    Points points;
    cv::Point2f mean;
    float scale = 0.0f;
};

// The scale is the RMS per coordinate, hence the division by 2N. The corners (0,0), (2,0), (0,2),
// (2,2) have mean (1,1) and squared distances summing to 8, so the scale is sqrt(8 / 8) = 1 and
// the points become (±1, ±1). The input must hold at least two distinct points, or a division by
// zero follows.
Reference Normalise(const Points& raw) {
    Reference r;
    double mx = 0, my = 0, squares = 0;
    for (const cv::Point2f& p : raw) {
        mx += p.x, my += p.y;
    }
    mx /= raw.size(), my /= raw.size();
    for (const cv::Point2f& p : raw) {
        squares += (p.x - mx) * (p.x - mx) + (p.y - my) * (p.y - my);
    }
    r.scale = static_cast<float>(std::sqrt(squares / (2.0 * raw.size())));
    r.mean = cv::Point2f(static_cast<float>(mx), static_cast<float>(my));
    // The rounded float mean and scale are used here, not the double sums, so the stored values
    // are the ones that undo the normalisation.
    for (const cv::Point2f& p : raw) {
        r.points.emplace_back((p.x - r.mean.x) / r.scale, (p.y - r.mean.y) / r.scale);
    }
    return r;
}

// Rotates about the origin, scales, then shifts, in that order; a positive angle turns the x axis
// towards the y axis. With 90 degrees, scale 2 and shift (1, 0), the point (1, 0) goes to (1, 2).
Points Similar(const Points& points, double degrees, double scale, cv::Point2f shift) {
    const double t = degrees * M_PI / 180.0;
    Points out;
    for (const cv::Point2f& p : points) {
        out.emplace_back(static_cast<float>(scale * (std::cos(t) * p.x - std::sin(t) * p.y) + shift.x),
                         static_cast<float>(scale * (std::sin(t) * p.x + std::cos(t) * p.y) + shift.y));
    }
    return out;
}

}  // namespace

TEST(Svd2x2Test, DiagonalMatrices) {
    cv::Matx22d u, s, v;
    Svd2x2(cv::Matx22d::eye(), u, s, v);
    ExpectMatNear(u, cv::Matx22d::eye(), 0);
    ExpectMatNear(s, cv::Matx22d::eye(), 0);
    ExpectMatNear(v, cv::Matx22d::eye(), 0);
    Svd2x2(cv::Matx22d(2, 0, 0, 1), u, s, v);
    ExpectMatNear(u, cv::Matx22d::eye(), 0);
    ExpectMatNear(s, cv::Matx22d(2, 0, 0, 1), 0);
    ExpectMatNear(v, cv::Matx22d::eye(), 0);
}

// Singular vectors are fixed only up to sign, so u and v are not compared with OpenCV's. Instead
// the product must rebuild the input and both factors must be orthogonal. Only the singular values
// are compared directly.
TEST(Svd2x2Test, RandomMatricesMatchTheGeneralDecomposition) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    for (int trial = 0; trial < 200; ++trial) {
        const cv::Matx22d a(value(rng), value(rng), value(rng), value(rng));
        cv::Matx22d u, s, v;
        Svd2x2(a, u, s, v);
        ExpectMatNear(u * s * v.t(), a, 1e-9);
        ExpectMatNear(u.t() * u, cv::Matx22d::eye(), 1e-9);
        ExpectMatNear(v.t() * v, cv::Matx22d::eye(), 1e-9);
        cv::Mat w;
        cv::SVD::compute(cv::Mat(a), w, cv::SVD::NO_UV);
        // OpenCV returns singular values in descending order, so this also requires s(0, 0) to be
        // the larger one.
        EXPECT_NEAR(s(0, 0), w.at<double>(0), 1e-9);
        EXPECT_NEAR(s(1, 1), w.at<double>(1), 1e-9);
        EXPECT_EQ(s(0, 1), 0.0);
        EXPECT_EQ(s(1, 0), 0.0);
    }
}

TEST(Svd2x2Test, StopLeavesTheIdentityRotation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The nines make an output that was left unwritten show up, since the test expects identities
    // and zeros.
    cv::Matx22d u(9, 9, 9, 9), s(9, 9, 9, 9), v(9, 9, 9, 9);
    Svd2x2(cv::Matx22d(nan, 1, 2, 3), u, s, v);
    ExpectMatNear(u, cv::Matx22d::eye(), 0);
    ExpectMatNear(v, cv::Matx22d::eye(), 0);
    ExpectMatNear(s, cv::Matx22d::zeros(), 0);
}

TEST(EstimateSmoothedSimilarityTest, FirstCallIsTheExactSimilarity) {
    const Points face = SyntheticSparseShape();
    // At 90 and -90 degrees the cosine is zero, so a and e vanish and the whole rotation sits in b
    // and d.
    for (double degrees : {30.0, -30.0, 90.0, -90.0, 0.0}) {
        for (double scale : {0.5, 3.0}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, scale " << scale);
            const Points target = Similar(face, degrees, scale, cv::Point2f(40.0f, -25.0f));
            const Reference ref = Normalise(target);
            std::vector<float> record;
            JXAffineTransform out;
            ASSERT_EQ(EstimateSmoothedSimilarity(face, ref.points, record, ref.mean, out, ref.scale), 0);
            const cv::Mat expected = cv::estimateAffinePartial2D(face, target);
            ASSERT_FALSE(expected.empty());
            const float got[6] = {out.a, out.b, out.c, out.d, out.e, out.f};
            for (int i = 0; i < 6; ++i) {
                // i / 3 and i % 3 turn the flat index into row and column of the 2 x 3 matrix.
                // Entries 2 and 5 are translations in pixels and get a tolerance of 0.2 instead of
                // 0.002.
                EXPECT_NEAR(got[i], expected.at<double>(i / 3, i % 3), 2e-3 * (i % 3 == 2 ? 100 : 1)) << i;
            }
            ASSERT_EQ(record.size(), 6u);
            EXPECT_NEAR(record[0], scale, 1e-4);
            // The record keeps the angle with the opposite sign to Similar's: 30 degrees is stored
            // as about -0.524.
            EXPECT_NEAR(record[1], -degrees * M_PI / 180.0, 1e-4);
            EXPECT_FLOAT_EQ(record[4], ref.mean.x);
            EXPECT_FLOAT_EQ(record[5], ref.mean.y);
        }
    }
}

TEST(EstimateSmoothedSimilarityTest, LaterCallsBlendWithTheRecord) {
    const Points face = SyntheticSparseShape();
    // The reference is face turned by 10 degrees and scaled by 1.5. Seen from moved, it is turned
    // by -10 degrees and scaled by 1.5 / 0.8 = 1.875.
    const Reference ref = Normalise(Similar(face, 10.0, 1.5, cv::Point2f(5.0f, 5.0f)));
    const Points moved = Similar(face, 20.0, 0.8, cv::Point2f(30.0f, -10.0f));
    std::vector<float> record, fresh;
    JXAffineTransform out, unblended;
    ASSERT_EQ(EstimateSmoothedSimilarity(face, ref.points, record, ref.mean, out, ref.scale), 0);
    const std::vector<float> old = record;
    ASSERT_EQ(EstimateSmoothedSimilarity(moved, ref.points, fresh, ref.mean, unblended, ref.scale), 0);
    ASSERT_EQ(EstimateSmoothedSimilarity(moved, ref.points, record, ref.mean, out, ref.scale), 0);
    for (int i = 0; i < 6; ++i) {
        // The new estimate weighs 0.8 and the old record 0.2. For the scale that is 0.8 * 1.875 +
        // 0.2 * 1.5 = 1.8. The tolerance grows with the old value because the means are in pixels
        // while scale and angle are small.
        EXPECT_NEAR(record[i], 0.8 * fresh[i] + 0.2 * old[i], 1e-4 * (1 + std::fabs(old[i]))) << i;
    }
    // The transform maps the blended point mean onto the blended reference mean.
    const cv::Point2f mapped = out.Apply(cv::Point2f(record[2], record[3]));
    EXPECT_NEAR(mapped.x, record[4], 1e-3);
    EXPECT_NEAR(mapped.y, record[5], 1e-3);

    // An angle jump above 3.14 is taken as it is; the scale still blends.
    std::vector<float> turned = {record[0], static_cast<float>(record[1] + 3.3), record[2], record[3], record[4],
                                 record[5]};
    // An empty record makes the next call a first call again, giving unblended values to compare
    // with.
    fresh.clear();
    ASSERT_EQ(EstimateSmoothedSimilarity(moved, ref.points, fresh, ref.mean, unblended, ref.scale), 0);
    ASSERT_EQ(EstimateSmoothedSimilarity(moved, ref.points, turned, ref.mean, out, ref.scale), 0);
    // The blended angle is about 0.105, so turned starts near 3.405 while the new estimate is
    // about 0.175. The jump of 3.23 exceeds 3.14, and the result must equal the new angle with no
    // share of the old.
    EXPECT_FLOAT_EQ(turned[1], fresh[1]);
    EXPECT_NEAR(turned[0], 0.8 * fresh[0] + 0.2 * record[0], 1e-5);
}

TEST(EstimateSmoothedSimilarityTest, DegenerateInputsLeaveRecordAndTransform) {
    const Points face = SyntheticSparseShape();
    const Reference ref = Normalise(face);
    struct Case {
        const char* name;
        Points points;
        float scale;
    };
    const Case cases[] = {
        {"collapsed to one point", Points(117, cv::Point2f(3.0f, 3.0f)), ref.scale},
        {"count differs", Points(face.begin(), face.end() - 1), ref.scale},
        {"no points", Points(), ref.scale},
        {"infinite reference scale", face, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        // A filled record and a transform of nines let the checks below detect a write made before
        // the call returned -1.
        std::vector<float> record = {1, 0.1f, 2, 3, 4, 5};
        const std::vector<float> kept = record;
        JXAffineTransform out{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(EstimateSmoothedSimilarity(c.points, ref.points, record, ref.mean, out, c.scale), -1) << c.name;
        EXPECT_EQ(record, kept) << c.name;
        EXPECT_EQ(out.a, 9.0f) << c.name;
        EXPECT_EQ(out.f, 9.0f) << c.name;
    }
}

TEST(JXAffineTransformTest, InverseUndoesTheTransform) {
    // A rotation, as 0.8 * 0.8 + 0.6 * 0.6 = 1, plus a shift. It takes (33, -14) to (46.8, 1.6),
    // which the inverse must bring back.
    const JXAffineTransform t{0.8f, -0.6f, 12.0f, 0.6f, 0.8f, -7.0f};
    const JXAffineTransform inverse = t.Inverse();
    const cv::Point2f p(33.0f, -14.0f);
    const cv::Point2f back = inverse.Apply(t.Apply(p));
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    // The determinant is 1 * 4 - 2 * 2 = 0, so no inverse exists; the transform returned instead
    // sends p to the origin.
    const JXAffineTransform singular = JXAffineTransform{1, 2, 3, 2, 4, 6}.Inverse();
    EXPECT_EQ(singular.Apply(p), cv::Point2f(0, 0));
}
