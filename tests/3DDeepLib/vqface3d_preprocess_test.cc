/*
 * Checks the geometry that turns face landmarks into a network crop: the least-squares similarity
 * fit, the angle, rotation and inverse helpers, the face-square transform and the sampler that
 * fills the crop. The fit is compared with Eigen's umeyama as an independent oracle, the rest with
 * values worked out by hand. In use, rectTransform yields a 2x3 map from image to crop, and
 * cropImgByAff inverts it to find the source position of a crop pixel. The tests share constant
 * points and helpers but no mutable state.
 */
#include "3DDeepLib/VQFace3DPreprocess.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

namespace {

// The points are neither coincident nor on one line, so rotation, scale and shift are all
// determined by them.
const std::vector<cv::Point2f> kSet = {{10, 20}, {40, 25}, {30, 60}, {5, 45}, {22, 33}};

// Rotates and scales about the origin, then shifts. With angle 0, scale 2 and shift (1, 0), the
// point (10, 20) becomes (21, 40).
std::vector<cv::Point2f> Similar(const std::vector<cv::Point2f>& src, float angle, float scale, cv::Point2f t) {
    std::vector<cv::Point2f> out;
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    for (const cv::Point2f& p : src) out.emplace_back(c * p.x - s * p.y + t.x, s * p.x + c * p.y + t.y);
    return out;
}

TEST(SimilarTransform, IdentityAndStatistics) {
    const cv::Mat X = (cv::Mat_<float>(3, 2) << 1, 2, 3, 6, 5, 10);
    EXPECT_EQ(cv::countNonZero(VQFace3D_meanAxis0(X) != (cv::Mat_<float>(1, 2) << 3, 6)), 0);
    // The variance divides by the row count, not by one less: column 0 deviates by -2, 0 and 2
    // from its mean 3, giving 8/3, where the other form would give 4.
    const cv::Mat var = VQFace3D_varAxis0(X);
    EXPECT_FLOAT_EQ(var.at<float>(0), 8.f / 3.f);
    EXPECT_FLOAT_EQ(var.at<float>(1), 32.f / 3.f);
    EXPECT_EQ(VQFace3D_MatrixRank(X), 1);  // the rows are proportional
    EXPECT_EQ(VQFace3D_MatrixRank(cv::Mat::eye(2, 2, CV_32F)), 2);
    EXPECT_EQ(VQFace3D_MatrixRank(cv::Mat::zeros(2, 2, CV_32F)), 0);
    // The message is part of what is checked, so the exception is caught by hand. The two matrices
    // have 2 and 3 columns.
    try {
        VQFace3D_elementwiseMinus(X, cv::Mat::zeros(1, 3, CV_32F));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "B.cols == A.cols");
    }

    const cv::Mat T = VQFace3D::similarTransform(kSet, kSet);
    ASSERT_EQ(T.size(), cv::Size(3, 3));
    EXPECT_LT(cv::norm(T, cv::Mat::eye(3, 3, CV_32F), cv::NORM_INF), 1e-5);
}

TEST(SimilarTransform, RecoversAKnownSimilarityLikeUmeyama) {
    // The angles cover different signs of sine and cosine; 1.57 is close to a quarter turn, where
    // the cosine nearly vanishes, and 2.9 is close to a half turn.
    for (const float angle : {0.3f, -1.2f, 2.9f, 1.57f}) {
        const float scale = 1.7f;
        const cv::Point2f shift(-12, 7.5f);
        const std::vector<cv::Point2f> dst = Similar(kSet, angle, scale, shift);
        const cv::Mat T = VQFace3D::similarTransform(kSet, dst);
        ASSERT_FALSE(T.empty());
        EXPECT_NEAR(T.at<float>(0, 0), std::cos(angle) * scale, 1e-4f) << angle;
        EXPECT_NEAR(T.at<float>(1, 0), std::sin(angle) * scale, 1e-4f) << angle;
        // An error in the linear part is multiplied by the source centroid (21.4, 36.6) before it
        // reaches the shift, so the shift carries more rounding than the entries above.
        EXPECT_NEAR(T.at<float>(0, 2), shift.x, 1e-3f) << angle;
        EXPECT_NEAR(T.at<float>(1, 2), shift.y, 1e-3f) << angle;

        // Eigen expects one point per column, and double precision keeps the oracle's own rounding
        // far below the tolerance.
        Eigen::Matrix2Xd a(2, kSet.size()), b(2, kSet.size());
        for (size_t i = 0; i < kSet.size(); ++i) {
            a.col(i) << kSet[i].x, kSet[i].y;
            b.col(i) << dst[i].x, dst[i].y;
        }
        // The last argument asks for a scale as well; without it the oracle would be a rigid
        // motion and could not match 1.7.
        const Eigen::Matrix3d oracle = Eigen::umeyama(a, b, true);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(T.at<float>(r, c), oracle(r, c), 1e-3) << angle;
    }
}

TEST(SimilarTransform, RandomSetsMatchUmeyama) {
    // A fixed seed repeats the same 200 sets on each run, so a reported trial number can be
    // reproduced.
    cv::RNG rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<cv::Point2f> src(5);
        for (cv::Point2f& p : src) p = cv::Point2f(rng.uniform(-50.f, 50.f), rng.uniform(-50.f, 50.f));
        std::vector<cv::Point2f> dst = Similar(src, rng.uniform(-3.1f, 3.1f), rng.uniform(0.2f, 5.f),
                                               cv::Point2f(rng.uniform(-9.f, 9.f), rng.uniform(-9.f, 9.f)));
        // Moving points separately by up to 2 leaves no exact similarity, so this compares the
        // least-squares answer and not just the recovery of a known one.
        for (cv::Point2f& p : dst) p += cv::Point2f(rng.uniform(-2.f, 2.f), rng.uniform(-2.f, 2.f));
        const cv::Mat T = VQFace3D::similarTransform(src, dst);
        Eigen::Matrix2Xd a(2, 5), b(2, 5);
        for (int i = 0; i < 5; ++i) {
            a.col(i) << src[i].x, src[i].y;
            b.col(i) << dst[i].x, dst[i].y;
        }
        const Eigen::Matrix3d oracle = Eigen::umeyama(a, b, true);
        double err = 0;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) err = std::max(err, std::fabs(T.at<float>(r, c) - oracle(r, c)));
        EXPECT_LT(err, 1e-2) << trial;
    }
}

TEST(SimilarTransform, NoSimilarityForCoincidentPoints) {
    const std::vector<cv::Point2f> same(kSet.size(), cv::Point2f(3, 4));
    // The scale is a ratio over the spread of the source points. That spread is zero here, so no
    // similarity exists, and an empty matrix reports it instead of an exception.
    EXPECT_TRUE(VQFace3D::similarTransform(same, kSet).empty());
    EXPECT_TRUE(VQFace3D::similarTransform({}, {}).empty());
    EXPECT_THROW(VQFace3D::similarTransform(kSet, {same.begin(), same.end() - 1}), std::invalid_argument);
    // Both matrices are 3x2; the element type alone differs.
    EXPECT_THROW(VQFace3D_similarTransform(cv::Mat::zeros(3, 2, CV_32F), cv::Mat::zeros(3, 2, CV_64F)),
                 std::invalid_argument);
}

TEST(CropGeometry, AnglesRotationsAndInverse) {
    struct Case { cv::Point2f p; float angle; };
    // Angles are measured from (1, 0) and are positive towards (0, 1). The opposite direction
    // gives plus pi, not minus pi, and a zero vector gives 0 instead of a division by zero.
    for (const Case& c : {Case{{0, 1}, float(CV_PI / 2)}, Case{{0, -1}, float(-CV_PI / 2)},
                          Case{{-1, 0}, float(CV_PI)}, Case{{0, 0}, 0.f}, Case{{3, 3}, float(CV_PI / 4)}}) {
        float angle = 99.f;
        EXPECT_EQ(angle_of_vector(c.p, cv::Point2f(1, 0), angle), 0);
        EXPECT_NEAR(angle, c.angle, 1e-6f) << c.p;
    }
    float parallel = 1.f;
    // The normalised dot product of equal vectors can round to just above 1, where acos returns
    // NaN.
    angle_of_vector(cv::Point2f(0.1f, 0.3f), cv::Point2f(0.1f, 0.3f), parallel);
    EXPECT_FALSE(std::isnan(parallel));

    float m[6];
    // At angle zero the pivot (17, -4) must cancel out completely, so the comparison is exact.
    EXPECT_EQ(get_rotamat(0.f, 17, -4, m), 0);
    const float id[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], id[i]);
    EXPECT_EQ(get_rotamat(1.f, 0, 0, nullptr), -1);
    // A quarter turn about (10, 0) takes (20, 0) to (10, 10).
    get_rotamat(float(CV_PI / 2), 10, 0, m);
    // The matrix is about {0, -1, 10, 1, 0, -10}: x becomes 0 * 20 + 10 = 10 and y becomes 1 * 20
    // - 10 = 10.
    EXPECT_NEAR(m[0] * 20 + m[1] * 0 + m[2], 10.f, 1e-5f);
    EXPECT_NEAR(m[3] * 20 + m[4] * 0 + m[5], 10.f, 1e-5f);

    // The map x' = 2x + 4 inverts to x = 0.5x' - 2, and y' = 2y + 6 to y = 0.5y' - 3.
    const float a[6] = {2, 0, 4, 0, 2, 6}, want[6] = {0.5f, 0, -2, 0, 0.5f, -3};
    float inv[6];
    EXPECT_EQ(cal_affine_back_qxr(a, inv), 0);
    float in_place[6] = {2, 0, 4, 0, 2, 6};
    // Source and destination may be the same array, so the inverse has to be computed before any
    // input is overwritten.
    cal_affine_back_qxr(in_place, in_place);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(inv[i], want[i]) << i;
        EXPECT_FLOAT_EQ(in_place[i], want[i]) << i;
    }
    EXPECT_EQ(cal_affine_back_qxr(nullptr, inv), 0);
}

TEST(CropGeometry, RectTransformMapsTheFaceSquare) {
    // Points 43 and 53 level, 53 on the right: no rotation.
    std::vector<cv::Point2f> pts(60, cv::Point2f(50, 50));
    // Points 0 and 1 span the bounding box, 60 wide and 90 high; the others lie inside it.
    pts[0] = cv::Point2f(20, 10);
    pts[1] = cv::Point2f(80, 100);
    pts[43] = cv::Point2f(30, 40);
    pts[53] = cv::Point2f(70, 40);
    const cv::Mat T = VQFace3D::rectTransform(pts, 112, 96);
    ASSERT_EQ(T.size(), cv::Size(3, 2));
    // The half side is 0.3 * 150 = 45 and the centre is (50, 50.9), so a square of side 90 is
    // stretched to 96 by 112: the two axes scale by different factors.
    const float w = 60, h = 90, half = 0.3f * (w + h);
    const cv::Point2f centre(20 + w / 2, 10 + h * 5 / 11);
    auto map = [&](cv::Point2f p) {
        return cv::Point2f(T.at<float>(0, 0) * p.x + T.at<float>(0, 1) * p.y + T.at<float>(0, 2),
                           T.at<float>(1, 0) * p.x + T.at<float>(1, 1) * p.y + T.at<float>(1, 2));
    };
    const cv::Point2f tl = map(centre - cv::Point2f(half, half)), br = map(centre + cv::Point2f(half, half));
    EXPECT_NEAR(tl.x, 0.f, 1e-3f);
    EXPECT_NEAR(tl.y, 0.f, 1e-3f);
    EXPECT_NEAR(br.x, 96.f, 1e-3f);
    EXPECT_NEAR(br.y, 112.f, 1e-3f);
    EXPECT_THROW(VQFace3D::rectTransform(std::vector<cv::Point2f>(53), 112, 96), std::out_of_range);
}

// Bytes run from 1 to 250 and are never 0, so a zero in a crop cannot be mistaken for a copied
// source byte.
cv::Mat Ramp(int rows, int cols, int type = CV_8UC4) {
    cv::Mat img(rows, cols, type);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < img.cols * img.channels(); ++c) img.ptr<uint8_t>(r)[c] = uint8_t(1 + (r * 31 + c) % 250);
    return img;
}

TEST(CropGeometry, CropByAffineCopiesInsideAndBlackensOutside) {
    const cv::Mat src = Ramp(5, 6);
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    cv::Mat dst;
    EXPECT_EQ(VQFace3D::cropImgByAff(src, dst, identity, 8, 7, false), 0);
    ASSERT_EQ(dst.size(), cv::Size(8, 7));
    ASSERT_EQ(dst.type(), CV_8UC4);
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 8; ++c) {
            const cv::Vec4b got = dst.at<cv::Vec4b>(r, c);
            // The last source row and column come out black too, as a sampler that also reads the
            // right and lower neighbours requires. For this 6x5 source, rows 0 to 3 and columns 0
            // to 4 are copied.
            const bool inside = r <= 5 - 2 && c <= 6 - 2;
            const cv::Vec4b s = inside ? src.at<cv::Vec4b>(r, c) : cv::Vec4b(0, 0, 0, 0);
            // The fourth byte is 0 even inside the source; its value there is not carried over.
            EXPECT_EQ(got, cv::Vec4b(s[0], s[1], s[2], 0)) << r << "," << c;
        }
    }
    // Inverting a scale by 2 samples every second source pixel.
    const float half[6] = {0.5f, 0, 0, 0, 0.5f, 0};
    // The map halves coordinates, so its inverse takes crop pixel (1, 1) to source pixel (2, 2).
    VQFace3D::cropImgByAff(src, dst, half, 2, 2, true);
    EXPECT_EQ(dst.at<cv::Vec4b>(1, 1)[0], src.at<cv::Vec4b>(2, 2)[0]);
}

TEST(CropGeometry, CropRefusesWhatItCannotSample) {
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    cv::Mat dst;
    EXPECT_EQ(VQFace3D::cropImgByAff(cv::Mat(), dst, identity, 4, 4, false), -1);
    // A refused crop still gets the requested size and is cleared, so no old pixels stay in it.
    EXPECT_EQ(dst.size(), cv::Size(4, 4));
    EXPECT_EQ(cv::countNonZero(dst.reshape(1)), 0);
    EXPECT_EQ(VQFace3D::cropImgByAff(Ramp(5, 6), dst, nullptr, 4, 4, false), -1);
    // Three channels or 16 bits would be read past their rows.
    for (int type : {CV_8UC3, CV_16UC4, CV_8UC1}) {
        EXPECT_EQ(VQFace3D::cropImgByAff(Ramp(5, 6, type), dst, identity, 4, 4, false), -1) << type;
        EXPECT_EQ(cv::countNonZero(dst.reshape(1)), 0);
    }
    const float huge[6] = {1e6f, 0, 0, 0, 1, 0};
    EXPECT_EQ(VQFace3D::cropImgByAff(Ramp(5, 6), dst, huge, 4, 4, false), -1);
    // NaN makes ordered comparisons false, so a range test has to be written so that it fails for
    // NaN.
    const float nan[6] = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 1, 0};
    EXPECT_EQ(VQFace3D::cropImgByAff(Ramp(5, 6), dst, nan, 4, 4, false), -1);
    // A zero determinant matters here because the last argument requests the inverse.
    const float singular[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(VQFace3D::cropImgByAff(Ramp(5, 6), dst, singular, 4, 4, true), -1);
    EXPECT_EQ(VQFace3D::cropImgByAff(Ramp(5, 6), dst, identity, 0, 4, false), -1);
    // Large but representable steps: 64-bit sums keep far pixels outside.
    const float big[6] = {30000, 0, 0, 0, 30000, 0};
    EXPECT_EQ(VQFace3D::cropImgByAff(Ramp(5, 6), dst, big, 4, 4, false), 0);
    EXPECT_EQ(dst.at<cv::Vec4b>(0, 0)[0], Ramp(5, 6).at<cv::Vec4b>(0, 0)[0]);
    // From the second pixel on, a step of 30000 leaves the source. What remains is pixel (0, 0)
    // with the bytes 1, 2 and 3 and a zero fourth byte.
    EXPECT_EQ(cv::countNonZero(dst.reshape(1)), 3);
}

}  // namespace
