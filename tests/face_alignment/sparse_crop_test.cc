/*
 * Checks the square crop cut around already mapped landmarks, and the transform reported with it,
 * which leads from image pixels to crop pixels. One test compares the transform with hand-worked
 * boxes, one feeds it to OpenCV's warp and compares pixels, and one provokes error codes. The
 * landmarks passed in must already have gone through the transform given beside them, because the
 * box is taken in that mapped space.
 */
#include "face_alignment/sparse_crop.h"

#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "krn/core/mat.h"
#include "krn/core/status.h"

namespace {

using Points = std::vector<cv::Point2f>;

// Pixels that encode their own position: blue 4x, green 4y, red 128.
cv::Mat PatternImage(int width, int height) {
    // Both sides should stay at 64 or below: 4 * 63 = 252 still fits a byte, while 4 * 64 would
    // wrap to 0 and break the smooth ramp that interpolation is checked on.
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(4 * x), static_cast<uint8_t>(4 * y), 128);
        }
    }
    return image;
}

// The dimensions go in as batch, channels, height, width, so rows come before cols. No row stride
// is passed, so the image must be continuous, as a newly created cv::Mat is.
krni::Mat Wrap(cv::Mat& image) {
    return krni::Mat(krni::DEVICE_NAIVE, krni::N8UC3, {1, 3, image.rows, image.cols}, image.data);
}

}  // namespace

TEST(CropSparseRegionTest, TransformPlacesTheBoxInTheCrop) {
    cv::Mat image = PatternImage(60, 50);
    krni::Mat source = Wrap(image);
    const int w = 32;
    // Previous points mapped by a rotation and scale; the box of the mapped
    // points is 20 x 10 around (30, 25).
    const JXAffineTransform m{0.0f, -2.0f, 40.0f, 2.0f, 0.0f, 5.0f};
    const Points mapped = {{20, 20}, {40, 30}, {25, 22}};
    struct Case {
        float scale;
        float side;
    };
    // The side is the longer box edge times the scale, 20 * 1.5 = 30. With scale 0 the expected
    // side is 2 rather than 0, which keeps w / side finite at 16.
    for (const Case& c : {Case{1.5f, 30.0f}, Case{0.0f, 2.0f}}) {
        SCOPED_TRACE(c.scale);
        krni::Mat crop(krni::DEVICE_NAIVE, krni::N8UC3, {1, 3, w, w});
        JXAffineTransform t;
        ASSERT_EQ(CropSparseRegion(source, crop, mapped, m, c.scale, w, false, t), 0);
        const float k = w / c.side;
        EXPECT_FLOAT_EQ(t.a, k * m.a);
        EXPECT_FLOAT_EQ(t.b, k * m.b);
        EXPECT_FLOAT_EQ(t.d, k * m.d);
        EXPECT_FLOAT_EQ(t.e, k * m.e);
        // The image point that m takes to the box centre lands on the crop centre.
        const cv::Point2f centre = m.Inverse().Apply(cv::Point2f(30, 25));
        // m sends (x, y) to (40 - 2y, 2x + 5), so the box centre (30, 25) comes from image point
        // (10, 5), and t must take that to (16, 16).
        EXPECT_NEAR(t.Apply(centre).x, w / 2.0f, 1e-3);
        EXPECT_NEAR(t.Apply(centre).y, w / 2.0f, 1e-3);

        JXAffineTransform mirrored;
        ASSERT_EQ(CropSparseRegion(source, crop, mapped, m, c.scale, w, true, mirrored), 0);
        // Mirroring replaces x by w - 1 - x, so column 0 trades places with column 31. That
        // negates a and b and turns c into 31 - c, while the y row stays as it was.
        EXPECT_FLOAT_EQ(mirrored.a, -t.a);
        EXPECT_FLOAT_EQ(mirrored.b, -t.b);
        EXPECT_FLOAT_EQ(mirrored.c, w - 1 - t.c);
        EXPECT_FLOAT_EQ(mirrored.f, t.f);
    }
}

TEST(CropSparseRegionTest, CropMatchesABilinearWarpWithZeroBorder) {
    cv::Mat image = PatternImage(60, 50);
    krni::Mat source = Wrap(image);
    const int w = 40;
    const JXAffineTransform m{0.9f, 0.3f, -4.0f, -0.3f, 0.9f, 12.0f};
    Points mapped;
    for (const cv::Point2f& p : Points{{10, 10}, {50, 12}, {30, 45}}) {
        mapped.push_back(m.Apply(p));
    }
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        krni::Mat crop(krni::DEVICE_NAIVE, krni::N8UC3, {1, 3, w, w});
        ASSERT_NE(crop.GetData(), nullptr);
        JXAffineTransform t;
        ASSERT_EQ(CropSparseRegion(source, crop, mapped, m, 1.3f, w, mirror, t), 0);
        const cv::Matx23d warp(t.a, t.b, t.c, t.d, t.e, t.f);
        cv::Mat expected;
        // Without the inverse-map flag, warpAffine reads the matrix as source to destination and
        // inverts it itself, so t goes in as returned.
        cv::warpAffine(image, expected, warp, cv::Size(w, w), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        const cv::Mat got(w, w, CV_8UC3, crop.GetData());
        int worst = 0;
        for (int i = 0; i < w * w * 3; ++i) {
            worst = std::max(worst, std::abs(got.data[i] - expected.data[i]));
        }
        // One grey level is allowed for the two interpolations rounding differently.
        EXPECT_LE(worst, 1);
    }
}

TEST(CropSparseRegionTest, FailedWarpReturnsItsCode) {
    cv::Mat image = PatternImage(8, 8);
    const Points points = {{1, 1}, {5, 6}};
    // The data pointer below is valid, so the zero width alone accounts for the size error.
    JXAffineTransform t;
    // A source of zero width.
    krni::Mat empty_source(krni::DEVICE_NAIVE, krni::N8UC3, {1, 3, 8, 0}, image.data);
    krni::Mat crop(krni::DEVICE_NAIVE, krni::N8UC3, {1, 3, 4, 4});
    EXPECT_EQ(CropSparseRegion(empty_source, crop, points, JXAffineTransform(), 1.0f, 4, false, t),
              krni::KRNERR_INVALID_SIZE);
    // Source and crop of different pixel types.
    krni::Mat source = Wrap(image);
    krni::Mat gray_crop(krni::DEVICE_NAIVE, krni::NGRAY, {1, 1, 4, 4});
    EXPECT_EQ(CropSparseRegion(source, gray_crop, points, JXAffineTransform(), 1.0f, 4, false, t),
              krni::KRNERR_PARAM_ERR);
    // With no points there is no box to crop around, which is reported as a parameter error.
    EXPECT_EQ(CropSparseRegion(source, crop, Points(), JXAffineTransform(), 1.0f, 4, false, t), krni::KRNERR_PARAM_ERR);
}
