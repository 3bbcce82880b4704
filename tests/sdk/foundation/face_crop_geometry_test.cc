/*
 * Checks the geometry that places a face crop: column statistics, matrix rank, the similarity fit
 * between two point sets, and the transforms built from five or seven landmarks. Point sets are N
 * x 2 float matrices with one point per row. The similarity tests build a target set with a known
 * turn, scale and shift and expect the fit to recover it. The crop tests fill a flat array of 256
 * landmarks at chosen indexes and expect six numbers, the two rows of a matrix that maps crop
 * pixels to image pixels.
 */
#include "sdk/foundation/face_crop_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>

namespace vqailib {
namespace {

// Row k belongs to the k-th landmark index in the five-point test below, so reordering one list
// without the other breaks the pairing.
const float kReference96x112[5][2] = {
    {30.2946f, 51.6963f}, {65.5318f, 51.5014f}, {48.0252f, 71.7366f}, {33.5493f, 92.3655f}, {62.7299f, 92.2041f}};

// The element type must stay CV_32F: at<float> reads the stored bytes as they are and does not
// convert other types.
cv::Mat Points(std::initializer_list<std::pair<float, float>> list) {
    cv::Mat m(static_cast<int>(list.size()), 2, CV_32F);
    int i = 0;
    for (const auto& p : list) {
        m.at<float>(i, 0) = p.first;
        m.at<float>(i, 1) = p.second;
        ++i;
    }
    return m;
}

// dst = s R(angle) src + t, row by row.
cv::Mat Similar(const cv::Mat& src, double degrees, float s, float tx, float ty) {
    const double r = degrees * M_PI / 180.0;
    const float c = static_cast<float>(std::cos(r) * s), n = static_cast<float>(std::sin(r) * s);
    cv::Mat dst(src.size(), CV_32F);
    for (int i = 0; i < src.rows; ++i) {
        const float x = src.at<float>(i, 0), y = src.at<float>(i, 1);
        dst.at<float>(i, 0) = c * x - n * y + tx;
        dst.at<float>(i, 1) = n * x + c * y + ty;
    }
    return dst;
}

// Rows 0 and 1 of T against a 2 x 3 matrix of doubles or floats.
void ExpectTopRows(const cv::Mat& T, const cv::Mat& expected, double tol, const std::string& what) {
    // A fatal check leaves only this helper, not the calling test. Both come before the loop
    // because at() on an empty or smaller matrix would read outside it.
    ASSERT_EQ(T.cols, 3) << what;
    ASSERT_GE(T.rows, 2) << what;
    cv::Mat e;
    // OpenCV's estimate holds doubles, so it is converted before being read as floats.
    expected.convertTo(e, CV_32F);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(T.at<float>(r, c), e.at<float>(r, c), tol) << what << " (" << r << "," << c << ")";
        }
    }
    // similarTransform returns three rows while the five-point function fills a 2 x 3 matrix, so
    // the last row is checked only where it exists.
    if (T.rows == 3) {
        EXPECT_EQ(T.at<float>(2, 2), 1.0f);
    }
}

cv::Mat Rows(float a, float b, float c, float d, float e, float f) {
    return (cv::Mat_<float>(2, 3) << a, b, c, d, e, f);
}

TEST(FaceCropGeometryTest, ColumnStatisticsAndRank) {
    const cv::Mat m = Points({{1, 2}, {3, 6}, {5, 10}});
    const cv::Mat mean = meanAxis0(m);
    EXPECT_FLOAT_EQ(mean.at<float>(0, 0), 3);
    EXPECT_FLOAT_EQ(mean.at<float>(0, 1), 6);
    const cv::Mat var = varAxis0(m);
    // The variance divides by the number of rows, not by one less: (4 + 0 + 4) / 3.
    EXPECT_FLOAT_EQ(var.at<float>(0, 0), 8.0f / 3);
    EXPECT_FLOAT_EQ(var.at<float>(0, 1), 32.0f / 3);
    EXPECT_FLOAT_EQ(elementwiseMinus(m, mean).at<float>(2, 1), 4);
    // A row whose width differs from the matrix gives an empty result.
    EXPECT_TRUE(elementwiseMinus(m, cv::Mat::zeros(1, 3, CV_32F)).empty());
    EXPECT_EQ(MatrixRank(Points({{1, 2}, {1, 2}})), 1);
    EXPECT_EQ(MatrixRank(cv::Mat::zeros(2, 2, CV_32F)), 0);
    // The determinant is 1 * 1 - 2 * 3 = -5, so the rank is full, unlike the two equal rows above.
    EXPECT_EQ(MatrixRank(Points({{1, 2}, {3, 1}})), 2);
}

TEST(FaceCropGeometryTest, SimilarityOfSimpleSets) {
    const cv::Mat p = Points({{10, 12}, {40, 11}, {25, 30}, {14, 45}, {37, 44}});
    ExpectTopRows(similarTransform(p, p), Rows(1, 0, 0, 0, 1, 0), 1e-4, "same");
    ExpectTopRows(similarTransform(p, Similar(p, 0, 1, 7, -3)), Rows(1, 0, 7, 0, 1, -3), 1e-4, "shift");
    ExpectTopRows(similarTransform(p, p * 2), Rows(2, 0, 0, 0, 2, 0), 1e-4, "double");
    // Points are paired by row, so sets of different length have no fit and give an empty matrix,
    // as do two empty sets.
    EXPECT_TRUE(similarTransform(p, p.rowRange(0, 4)).empty());
    EXPECT_TRUE(similarTransform(cv::Mat(), cv::Mat()).empty());
}

// Exact similar sets must give what OpenCV's own estimate gives.
TEST(FaceCropGeometryTest, SimilarityAgreesWithOpenCV) {
    const cv::Mat isotropic = Points({{30, 52}, {66, 51}, {48, 72}, {34, 92}, {63, 92}});
    // This set spans 80 in x but only 5 in y, which makes it nearly a line and tests the fit on
    // unequal spreads.
    const cv::Mat anisotropic = Points({{-40, 1}, {40, -2}, {0, 3}, {-20, -1}, {25, 0}});
    for (const cv::Mat& src : {isotropic, anisotropic}) {
        for (double degrees : {30.0, -30.0, 90.0, -90.0, 150.0, 180.0}) {
            const cv::Mat dst = Similar(src, degrees, 1.7f, 12.0f, -8.0f);
            // reshape(2) views each row of two floats as one two-channel point, the layout OpenCV
            // expects, without copying.
            const cv::Mat expected = cv::estimateAffinePartial2D(src.reshape(2), dst.reshape(2));
            ASSERT_FALSE(expected.empty());
            ExpectTopRows(similarTransform(src, dst), expected, 1e-4, std::to_string(degrees));
        }
    }
}

TEST(FaceCropGeometryTest, CollinearSetsKeepTheirOrientation) {
    // For points on a line, a mirror image across that line fits as well as a plain rotation. The
    // expected matrices accept only the rotation: a mirrored fit would have -1 in place of the
    // second diagonal 1 and still hit each point.
    const cv::Mat line = Points({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    ExpectTopRows(similarTransform(line, line), Rows(1, 0, 0, 0, 1, 0), 1e-5, "onto itself");
    const cv::Mat diagonal = Points({{1, 1}, {2, 2}, {4, 4}, {5, 5}});
    ExpectTopRows(similarTransform(diagonal, diagonal), Rows(1, 0, 0, 0, 1, 0), 1e-5, "diagonal");
    ExpectTopRows(similarTransform(line, Similar(line, 0, 1, 3, 2)), Rows(1, 0, 3, 0, 1, 2), 1e-5, "shift");
    ExpectTopRows(similarTransform(line, line * 2), Rows(2, 0, 0, 0, 2, 0), 1e-5, "double");
    for (double degrees : {35.0, -120.0}) {
        const cv::Mat dst = Similar(line, degrees, 1.5f, 4, 9);
        const cv::Mat T = similarTransform(line, dst);
        ASSERT_EQ(T.rows, 3);
        for (int i = 0; i < line.rows; ++i) {
            const float x = line.at<float>(i, 0), y = line.at<float>(i, 1);
            // Only mapped positions are compared. Each y is 0, so the second column of T does not
            // affect them and a wrong value there would go unnoticed.
            EXPECT_NEAR(T.at<float>(0, 0) * x + T.at<float>(0, 1) * y + T.at<float>(0, 2), dst.at<float>(i, 0), 1e-4);
            EXPECT_NEAR(T.at<float>(1, 0) * x + T.at<float>(1, 1) * y + T.at<float>(1, 2), dst.at<float>(i, 1), 1e-4);
        }
    }
}

TEST(FaceCropGeometryTest, FivePointCropOfTheReferenceFaceIsTheIdentity) {
    std::vector<float> landmarks(256 * 2, 0.0f);
    const int indices[5] = {222, 223, 80, 102, 120};
    for (int k = 0; k < 5; ++k) {
        // Coordinates are interleaved, x before y: landmark 222 fills floats 444 and 445.
        landmarks[indices[k] * 2] = kReference96x112[k][0];
        landmarks[indices[k] * 2 + 1] = kReference96x112[k][1];
    }
    const auto* points = reinterpret_cast<const float(*)[2]>(landmarks.data());
    // The last argument picks the method: 0 fits five points, 1 uses seven as in the test below.
    const std::vector<float> m = ComputeFaceCropTransform(points, 1.0f, 96, 112, {0, 0, 0, 0}, 0);
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    ASSERT_EQ(m.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], identity[i], 1e-4) << i;

    // A scale of 0.001 or less stands for 2.315: the reference face shrinks about the crop centre.
    const std::vector<float> wide = ComputeFaceCropTransform(points, 2.315f, 96, 112, {}, 0);
    for (float scale : {0.0f, 0.001f}) {
        const std::vector<float> m2 = ComputeFaceCropTransform(points, scale, 96, 112, {}, 0);
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m2[i], wide[i]) << scale << " " << i;
    }
    // One step in the crop covers 2.315 steps in the image, so a larger scale shows more of the
    // surroundings.
    EXPECT_NEAR(wide[0], 2.315f, 1e-3);
    EXPECT_TRUE(ComputeFaceCropTransform(nullptr, 1.0f, 96, 112, {}, 0).empty());

    // The reference scales with the crop: for 112 x 112 the x values grow by 112 / 96.
    cv::Mat M = cv::Mat::zeros(2, 3, CV_32F);
    // The first header points straight at the constant table; clone() moves the data to its own
    // memory, so later scaling cannot write to the constant.
    const cv::Mat ref = cv::Mat(5, 2, CV_32F, const_cast<float*>(&kReference96x112[0][0])).clone();
    cv::Mat wider = ref.clone();
    // Only x is stretched, since the height stays 112; for example 48.0252 becomes about 56.0294.
    wider.col(0) *= 112.0f / 96.0f;
    align_crop_transform_5pts_pzro2(M, wider, 112, 112, 1.0f);
    ExpectTopRows(M, Rows(1, 0, 0, 0, 1, 0), 1e-4, "112");
}

TEST(FaceCropGeometryTest, SevenPointCrop) {
    // The first five points average to (50 / 5, 20 / 5) = (10, 4), which the crop centre must map
    // to. The last two do not enter that mean.
    cv::Point_<float> p[7] = {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {30, 20}, {0, 50}, {6, 58}};
    float out[6];
    align_point_transform_7points(p, 7, 100, 2, out);
    // The value fits a length of 10: 10 * 2 / 100 = 0.2. The zeros below match the level line from
    // (0, 0) to (10, 0), not the sloping one between the last two points.
    EXPECT_FLOAT_EQ(out[0], 0.2f);  // c k
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
    const float cx = (0 + 0 + 10 + 10 + 30) * 0.2f, cy = 20 * 0.2f;
    // (50, 50) is the middle of a crop of size 100. With 0.2 * 50 = 10 the x shift comes out as 0.
    EXPECT_NEAR(out[0] * 50 + out[1] * 50 + out[2], cx, 1e-4);
    EXPECT_NEAR(out[3] * 50 + out[4] * 50 + out[5], cy, 1e-4);

    std::vector<float> landmarks(256 * 2, 0.0f);
    const int indices[7] = {32, 44, 56, 68, 80, 175, 213};
    for (int i = 0; i < 7; ++i) {
        landmarks[indices[i] * 2] = p[i].x;
        landmarks[indices[i] * 2 + 1] = p[i].y;
    }
    const std::vector<float> m =
        ComputeFaceCropTransform(reinterpret_cast<const float(*)[2]>(landmarks.data()), 2, 100, 7, {}, 1);
    // Going through the landmark array must give the same six numbers as the direct call.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m[i], out[i]) << i;
}

}  // namespace
}  // namespace vqailib
