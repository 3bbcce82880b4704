/*
 * Checks the geometry that turns points, rectangles, sizes and images between device orientations,
 * and the removal of roll from Euler angles. An orientation becomes an affine transform, which
 * maps x to a*x + c*y + tx and y to b*x + d*y + ty. The same transform serves coordinates and
 * pixels, but pixel work builds it from width - 1 and height - 1, because indices stop one short
 * of the size. Images that carry their own coordinates, and a comparison with OpenCV's warp, show
 * where each pixel lands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/device_orientation.h"
#include "sdk/foundation/euler_correction.h"
#include "sdk/foundation/image_data_coords.h"
#include "sdk/foundation/mat_transform.h"
#include "support/mat_compare.h"

namespace vqailib {
namespace {

using nimbo_test::SameBytes;

// The three-argument call transforms the array in place, so the point is copied into a local one
// first.
VQAIPoint2f Apply(const VQAffineTransform& t, float x, float y) {
    float p[1][2] = {{x, y}};
    VQAIPointsApplyTransform(p, 1, t);
    return VQAIPoint2f{p[0][0], p[0][1]};
}

void ExpectRect(const VQAIRect4f& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

// Pixel (x, y) holds x in channel 0 and y in channel 1 (both below 65536).
cv::Mat CoordinateImage(int rows, int cols) {
    // Sixteen bits per channel are needed because the coordinates reach 639, beyond what a byte
    // holds.
    cv::Mat m(rows, cols, CV_16UC2);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            m.at<cv::Vec2w>(y, x) = cv::Vec2w(x, y);
        }
    }
    return m;
}

TEST(DeviceOrientationTest, AnglesReversesAndTransforms) {
    // Reversing swaps 2 and 4 and keeps 3. Values outside 2 to 4, including the invalid 5 and -1,
    // count as upright: angle 0 and reverse 1.
    const struct {
        int o;
        float angle;
        int reverse;
    } cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 270, 4}, {3, 180, 3}, {4, 90, 2}, {5, 0, 1}, {-1, 0, 1}};
    for (const auto& c : cases) {
        const DeviceOrientation o = static_cast<DeviceOrientation>(c.o);
        EXPECT_EQ(ComputeAngle(o), c.angle) << c.o;
        EXPECT_EQ(ComputeReverseOrientation(o), c.reverse) << c.o;
    }
    const float w = 640, h = 480;
    // The 640 x 480 frame turns into 480 x 640: the origin goes to (0, 640) and the corner (640,
    // 0) becomes the new origin.
    const VQAffineTransform t2 = ComputeFaceTransform(VQ_ORIENTATION_270, w, h);
    EXPECT_EQ(Apply(t2, 0, 0).x, 0);
    EXPECT_EQ(Apply(t2, 0, 0).y, w);
    EXPECT_EQ(Apply(t2, w, 0).x, 0);
    EXPECT_EQ(Apply(t2, w, 0).y, 0);
    EXPECT_EQ(Apply(ComputeFaceTransform(VQ_ORIENTATION_180, w, h), 0, 0).x, w);
    EXPECT_EQ(Apply(ComputeFaceTransform(VQ_ORIENTATION_180, w, h), 0, 0).y, h);
    EXPECT_EQ(Apply(ComputeFaceTransform(VQ_ORIENTATION_90, w, h), 0, 0).x, h);
    // An unknown orientation yields the identity, so the coordinates pass through unchanged.
    EXPECT_TRUE(ComputeFaceTransform(static_cast<DeviceOrientation>(7), w, h, true).IsIdentitiy());
}

TEST(AffineTransformTest, ComposeInvertAndCompareExactly) {
    const VQAffineTransform t(0.8f, 0.3f, -0.45f, 1.2f, 1.5f, -3.25f);
    const VQAffineTransform u(0.0f, 1.0f, -1.0f, 0.0f, 5.0f, 2.0f);
    // mul applies this first, then the argument.
    const VQAIPoint2f p = Apply(t.mul(u), 3.0f, 4.0f);
    const VQAIPoint2f q = Apply(t, 3.0f, 4.0f);
    const VQAIPoint2f expected = Apply(u, q.x, q.y);
    // Composing first and applying twice round differently, so the results agree closely but not
    // bit for bit.
    EXPECT_NEAR(p.x, expected.x, 1e-5);
    EXPECT_NEAR(p.y, expected.y, 1e-5);

    const VQAffineTransform id = t.mul(t.inverse());
    const float want[6] = {1, 0, 0, 1, 0, 0};
    const float got[6] = {id.a, id.b, id.c, id.d, id.tx, id.ty};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
    EXPECT_TRUE(VQAffineTransform().IsIdentitiy());
    // The identity test compares exactly: NaN equals nothing, and even a shift of 1e-7 counts as a
    // difference.
    EXPECT_FALSE(VQAffineTransform(1, 0, 0, 1, 0, std::nanf("")).IsIdentitiy());
    EXPECT_FALSE(VQAffineTransform(1, 0, 0, 1, 1e-7f, 0).IsIdentitiy());
}

TEST(AffineTransformTest, SizesPointsAndRectangles) {
    const VQAffineTransform t4 = ComputeFaceTransform(VQ_ORIENTATION_90, 100, 50);
    // With (x, y) -> (50 - y, x) the corners (10, 5) and (30, 15) go to (45, 10) and (35, 30). The
    // result is taken from the smallest corner, so x is 35 and the width stays positive.
    ExpectRect(VQAIRect4fApplyTransform(VQAIRect4f{10, 5, 20, 10}, t4), 35, 10, 10, 20);
    // The array form holds one row for x, one for y and one for the shift, which is the transpose
    // of OpenCV's 2 x 3 layout.
    const float rows[3][2] = {{t4.a, t4.b}, {t4.c, t4.d}, {t4.tx, t4.ty}};
    ExpectRect(VQAIRect4fApplyTransform(VQAIRect4f{10, 5, 20, 10}, rows), 35, 10, 10, 20);

    float w = 100, h = 50;
    // A size ignores the shift and comes out positive. With the shift added, the new width would
    // be -50 + 50 = 0.
    VQAISize2fApplyTransform(&w, &h, rows);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 100);

    const float src[2][2] = {{1, 2}, {3, 4}};
    float dst[2][2];
    // This overload writes to a separate array and must leave the source as it was.
    VQAIPointsApplyTransform(src, 2, rows, dst);
    EXPECT_EQ(dst[1][0], 46);  // 50 - 4
    EXPECT_EQ(dst[1][1], 3);
    EXPECT_EQ(src[1][0], 3);
}

TEST(MatTransformTest, OrientationTurnsPixelIndicesCornerOntoCorner) {
    const cv::Mat src = CoordinateImage(480, 640);
    cv::Mat dst;
    CVMatApplyOrientation(src, &dst, VQ_ORIENTATION_270);
    ASSERT_EQ(dst.rows, 640);
    ASSERT_EQ(dst.cols, 480);
    // at() takes row then column, while the stored pair is (x, y): the new top left pixel came
    // from column 639, row 0.
    EXPECT_EQ(dst.at<cv::Vec2w>(0, 0), cv::Vec2w(639, 0));
    EXPECT_EQ(dst.at<cv::Vec2w>(639, 479), cv::Vec2w(0, 479));

    CVMatApplyOrientation(src, &dst, VQ_ORIENTATION_180);
    EXPECT_EQ(dst.at<cv::Vec2w>(0, 0), cv::Vec2w(639, 479));

    for (int o : {0, 1, 5}) {
        CVMatApplyOrientation(src, &dst, static_cast<DeviceOrientation>(o));
        // When no turn is needed the output shares the source's pixels, so writing to it would
        // change the source too.
        EXPECT_EQ(dst.data, src.data) << o;
    }
    cv::Mat via_change;
    // Going from 270 back to upright applies the reverse orientation, 90.
    VQAIRotateMatToPreferOrientation(src, VQ_ORIENTATION_270, &via_change, VQ_ORIENTATION_UP);
    CVMatApplyOrientation(src, &dst, VQ_ORIENTATION_90);
    EXPECT_TRUE(SameBytes(via_change, dst));
    VQAIRotateMatToPreferOrientation(src, VQ_ORIENTATION_180, &via_change, VQ_ORIENTATION_180);
    EXPECT_EQ(via_change.data, src.data);
    // From 4 to 2 is a half turn.
    VQAIRotateMatToPreferOrientation(src, VQ_ORIENTATION_90, &via_change, VQ_ORIENTATION_270);
    CVMatApplyOrientation(src, &dst, VQ_ORIENTATION_180);
    EXPECT_TRUE(SameBytes(via_change, dst));
}

// The plain rotations must give the bilinear warp's bytes.
TEST(MatTransformTest, QuarterTurnsEqualTheWarp) {
    // A fixed seed gives the same pixels on each run, so a mismatch can be reproduced.
    cv::RNG rng(11);
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        // The sizes cover an uneven image, a square one and a single column, where width - 1 is 0.
        for (const cv::Size size : {cv::Size(37, 23), cv::Size(64, 64), cv::Size(1, 9)}) {
            cv::Mat src(size, type);
            rng.fill(src, cv::RNG::UNIFORM, 0, 256);
            for (int o = 2; o <= 4; ++o) {
                const VQAffineTransform t = ComputeFaceTransform(static_cast<DeviceOrientation>(o),
                                                                 size.width - 1.0f, size.height - 1.0f);
                float w = size.width, h = size.height;
                // The output size comes from the full width and height, unlike the transform
                // above: 37 x 23 must become 23 x 37, not 22 x 36.
                VQAISize2fApplyTransform(&w, &h, t);
                cv::Mat warped;
                cv::warpAffine(src, warped, cv::Matx23f(t.a, t.c, t.tx, t.b, t.d, t.ty),
                               cv::Size(static_cast<int>(w), static_cast<int>(h)), cv::INTER_LINEAR,
                               cv::BORDER_CONSTANT, cv::Scalar::all(0));
                cv::Mat turned;
                CVMatApplyOrientation(src, &turned, static_cast<DeviceOrientation>(o));
                EXPECT_TRUE(SameBytes(turned, warped)) << type << " " << size << " o " << o;
            }
        }
    }
}

TEST(MatTransformTest, GeneralWarpAndDegenerateInput) {
    const cv::Mat src(4, 6, CV_8UC1, cv::Scalar(200));
    // The output starts out sharing the source's pixels, so the warp has to allocate a new buffer
    // or it would overwrite its own input.
    cv::Mat dst = src;
    CVMatApplyTransform(src, &dst, VQAffineTransform(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(dst.size(), cv::Size(12, 8));
    EXPECT_NE(dst.data, src.data);
    EXPECT_EQ(dst.at<uchar>(2, 2), 200);

    cv::Mat self = src.clone();
    const uchar* before = self.data;
    // Source and destination are the same object here, and the result must still land in a new
    // buffer.
    CVMatApplyTransform(self, &self, ComputeFaceTransform(VQ_ORIENTATION_180, 5, 3));
    EXPECT_NE(self.data, before);
    EXPECT_EQ(self.size(), src.size());

    CVMatApplyTransform(src, &dst, VQAffineTransform(0, 0, 0, 0, 1, 1));  // collapses to nothing
    EXPECT_TRUE(dst.empty());
    CVMatApplyOrientation(cv::Mat(), &dst, VQ_ORIENTATION_90);
    EXPECT_TRUE(dst.empty());
    // An image is put back first, so that the empty result below proves the failed call cleared
    // it.
    dst = src;
    CVMatApplyOrientation(cv::Mat(3, 3, CV_32SC1, cv::Scalar(1)), &dst, VQ_ORIENTATION_90);  // no warp for int32
    EXPECT_TRUE(dst.empty());
}

TEST(ImageDataCoordsTest, TurnAndScaleIntoTheRecord) {
    VQImageData image;
    image.width = 200;
    image.height = 400;
    float pts[2][2] = {{10, 20}, {100, 0}};
    // The points are given in a 100 x 200 frame and the image is 200 x 400, so both axes scale by
    // 2.
    RotatePointsToNewImageDataCoords(pts, 2, VQAIPoint2f{100, 200}, &image);
    EXPECT_EQ(pts[0][0], 20);
    EXPECT_EQ(pts[0][1], 40);

    image.orientation = VQ_ORIENTATION_90;  // (x, y) -> (h - y, x), frame becomes 200 x 100
    image.width = 400;
    image.height = 200;
    float turned[1][2] = {{10, 20}};
    RotatePointsToNewImageDataCoords(turned, 1, VQAIPoint2f{100, 200}, &image);
    EXPECT_EQ(turned[0][0], 360);  // (200 - 20) x 2
    EXPECT_EQ(turned[0][1], 20);   // 10 x 2
    VQAIRect4f rect{10, 5, 20, 10};
    // The turn gives x from 200 - 15 = 185 and y from 10, with size 10 x 20; doubling yields (370,
    // 20, 20, 40).
    RotateRectToNewImageDataCoords(&rect, VQAIPoint2f{100, 200}, &image);
    ExpectRect(rect, 370, 20, 20, 40);

    VQAIRect4f kept{1, 2, 3, 4};
    image.orientation = VQ_ORIENTATION_UP;
    // A frame without size has no scale, so the rectangle is left alone instead of being divided
    // by zero.
    RotateRectToNewImageDataCoords(&kept, VQAIPoint2f{0, 0}, &image);
    ExpectRect(kept, 1, 2, 3, 4);
    RotateRectToNewImageDataCoords(&kept, VQAIPoint2f{10, 10}, nullptr);
    ExpectRect(kept, 1, 2, 3, 4);
}

TEST(EulerCorrectionTest, RollIsRemoved) {
    // The nines make an output that was not written show up as a failure.
    float out[3] = {9, 9, 9};
    const float zero[3] = {0, 0, 0};
    VQAICorrectEulerToRollBackCoords(zero, out, true);
    for (float v : out) EXPECT_EQ(v, 0.0f);

    const float roll_only[3] = {0, 0, 0.7f};
    VQAICorrectEulerToRollBackCoords(roll_only, out, true);
    for (float v : out) EXPECT_NEAR(v, 0.0f, 1e-6);

    const float yaw90[3] = {0, static_cast<float>(M_PI / 2), 0};
    // The last argument selects degrees, so pi / 2 comes back as 90; the call with false below
    // returns radians.
    VQAICorrectEulerToRollBackCoords(yaw90, out, true);
    EXPECT_NEAR(out[0], 0.0f, 1e-4);
    EXPECT_NEAR(out[1], 90.0f, 1e-3);
    EXPECT_EQ(out[2], 0.0f);  // the singular branch

    const float pitch[3] = {0.3f, 0, 0};
    VQAICorrectEulerToRollBackCoords(pitch, out, false);
    EXPECT_NEAR(out[0], 0.3f, 1e-6);
}

}  // namespace
}  // namespace vqailib
