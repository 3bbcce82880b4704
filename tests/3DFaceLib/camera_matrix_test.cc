/*
 * Checks the affine camera, the Euler conversions and the pose solvers against rotations composed
 * from Rx, Ry and Rz and against points projected with a known pose. Pose vectors hold three
 * angles in degrees and then a translation. Two angle conventions occur:
 * rotationMatrix2EulerDegree reads Rz * Ry * Rx, while the quaternion variant reads Rx * Ry * Rz
 * and negates the second and third angle, so results of the two cannot be mixed. Weak-perspective
 * solvers get scaled-orthographic points, the full ones get points from OpenCV's projection.
 */
#include "3DFaceLib/CameraMatrix.h"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

namespace {

constexpr double kDeg = CV_PI / 180.0;

// These act on column vectors, so in a product the rightmost rotation applies first. Rx of a
// quarter turn takes (0, 1, 0) to (0, 0, 1).
cv::Matx33d Rx(double a) { return cv::Matx33d(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)); }
cv::Matx33d Ry(double a) { return cv::Matx33d(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)); }
cv::Matx33d Rz(double a) { return cv::Matx33d(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1); }

void ExpectVec(const cv::Vec3d& got, const cv::Vec3d& want, double tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

// A small non-planar head-sized cloud.
std::vector<cv::Point3f> ModelPoints() {
    // Depth runs from -20 to 40, which ties the rotation down better than a flat set would.
    return {{-40, 30, 10}, {40, 30, 12}, {0, 0, 40}, {-25, -35, 5}, {25, -35, 6},
            {-60, 0, -20}, {60, 5, -18}, {0, 50, -5}, {10, -10, 20}, {-15, 15, 25}};
}

TEST(CameraMatrix, AffineCamera) {
    FacePoseParameters p;
    const float w = 640, h = 480, s = 2.5f;
    // Dividing the image size by s makes one model unit cover 2.5 pixels: right is 256 and top is
    // 192.
    p.right = w / s;
    p.top = h / s;
    const cv::Mat P = get_3x4_affine_camera_matrix(p, int(w), int(h));
    ASSERT_EQ(P.size(), cv::Size(4, 3));
    const cv::Mat X = (cv::Mat_<float>(4, 1) << 12, 34, 56, 1);
    const cv::Mat x = P * X;
    EXPECT_NEAR(x.at<float>(0), 12 * s, 1e-3f);
    // The image y axis points down, so model y is subtracted from the height: 480 - 34 * 2.5 =
    // 395.
    EXPECT_NEAR(x.at<float>(1), h - 34 * s, 1e-3f);
    // The last row drops depth and keeps the weight at 1, so the product needs no perspective
    // division.
    EXPECT_EQ(cv::countNonZero(P.row(2) != (cv::Mat_<float>(1, 4) << 0, 0, 0, 1)), 0);
    EXPECT_EQ(cv::norm(P, get_3x4_affine_camera_matrixFast(p, int(w), int(h)), cv::NORM_INF), 0.0);

    p.camera_type = static_cast<CameraType>(1);
    try {
        get_3x4_affine_camera_matrix(p, 640, 480);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "get_projection() for CameraType::Perspective is not implemented yet.");
    }
    EXPECT_THROW(get_3x4_affine_camera_matrixFast(p, 640, 480), std::runtime_error);
}

TEST(CameraMatrix, EulerConventions) {
    // The x angle is folded by half a turn when it is beyond a quarter turn: 180 becomes 0, 100
    // becomes -80 and -100 becomes 80, while the 25 below stays.
    EXPECT_NEAR(rotationMatrix2EulerDegree(Rx(180 * kDeg) * Ry(10 * kDeg))[0], 0.0, 1e-4);
    EXPECT_NEAR(rotationMatrix2EulerDegree(Rx(100 * kDeg))[0], -80.0, 1e-4);
    EXPECT_NEAR(rotationMatrix2EulerDegree(Rx(-100 * kDeg))[0], 80.0, 1e-4);
    ExpectVec(rotationMatrix2EulerDegree(Rz(15 * kDeg) * Ry(-20 * kDeg) * Rx(25 * kDeg)), {25, -20, 15}, 1e-4);

    ExpectVec(rotationMatrix2EulerDegreeByQuat(cv::Matx33d::eye()), {0, 0, 0}, 0.0);
    const double a = 12, b = -7, c = 20;
    // The signs are part of the convention: angles 12, -7 and 20 are read back as 12, 7 and -20.
    ExpectVec(rotationMatrix2EulerDegreeByQuat(Rx(a * kDeg) * Ry(b * kDeg) * Rz(c * kDeg)), {a, -b, -c}, 1e-3);
    // This takes radians, and reading its result back with the quaternion variant does not return
    // the input signs.
    const cv::Matx33d R = eulerRadian2RotationMatrix(cv::Vec3d(a, b, c) * kDeg);
    EXPECT_LT(cv::norm(R, Rx(a * kDeg) * Ry(b * kDeg) * Rz(c * kDeg), cv::NORM_INF), 1e-12);
    ExpectVec(rotationMatrix2EulerDegreeByQuat(R), {a, -b, -c}, 1e-3);
    // A quarter turn of yaw rounds the sine past 1: clamped, not (0, 0, 0).
    // The single-precision quaternion limits the accuracy there.
    for (const double yaw : {90.0, -90.0, 89.9999}) {
        const cv::Vec3d e = rotationMatrix2EulerDegreeByQuat(Ry(yaw * kDeg) * Rz(1e-9));
        // The sign is left out because this convention negates yaw. Near 90 degrees the arcsine is
        // steep: an error of 1e-7 in the sine already moves the angle by about 0.026 degrees.
        EXPECT_NEAR(std::fabs(e[1]), std::fabs(yaw), 0.05) << yaw;
    }
}

TEST(CameraMatrix, PoseToTransformAndCameraCorrection) {
    cv::Mat M;
    poseParams2TransformMatrix({10, 20, 30, 1, 2, 3, 99}, M);
    ASSERT_EQ(M.size(), cv::Size(4, 3));
    // The transform adds half a turn about x to the pose angle. The fold in
    // rotationMatrix2EulerDegree removes it again, so 10 is stored as 190 and read back as 10. The
    // seventh value, 99, has no place in the 3x4 result.
    const cv::Matx33d want = Rz(30 * kDeg) * Ry(20 * kDeg) * Rx(10 * kDeg + CV_PI);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(M.at<float>(r, c), want(r, c), 1e-6);
    EXPECT_FLOAT_EQ(M.at<float>(2, 3), 3.f);

    // A head straight in front of the camera needs no correction.
    const std::vector<float> pose = {5, 0, 0, 0, 0, 500, 7};
    // The translation (0, 0, 500) lies on the optical axis, so the viewing direction adds no
    // rotation and the x angle stays 5. Values after the sixth are passed through.
    const std::vector<float> corrected = correctEulerWithCameraRotation(pose);
    ASSERT_EQ(corrected.size(), 7u);
    EXPECT_NEAR(corrected[0], 5.f, 1e-4f);
    EXPECT_EQ(corrected[6], 7.f);
    EXPECT_THROW(correctEulerWithCameraRotation({1, 2, 3}), std::out_of_range);
}

// Image points of a scaled-orthographic camera: s·R·X + t (first two rows).
std::vector<cv::Point2f> WeakProject(const std::vector<cv::Point3f>& X, const cv::Matx33d& R, double s,
                                     double tx, double ty) {
    std::vector<cv::Point2f> out;
    for (const cv::Point3f& p : X) {
        // The rotated depth is dropped, which gives near and far points the same scale.
        const cv::Vec3d r = R * cv::Vec3d(p.x, p.y, p.z);
        out.emplace_back(float(s * r[0] + tx), float(s * r[1] + ty));
    }
    return out;
}

TEST(CameraMatrix, WeakPerspectiveSolvers) {
    const std::vector<cv::Point3f> X = ModelPoints();
    const cv::Matx33d R = Rz(5 * kDeg) * Ry(-15 * kDeg) * Rx(10 * kDeg);
    const double s = 1.8, tx = 330, ty = 250;
    const float f = 800, cx = 320, cy = 240;
    std::vector<cv::Point2f> x = WeakProject(X, R, s, tx, ty);
    const std::vector<float> pose = solvePNPWithWeak(X, x, f, cx, cy, 0);
    ASSERT_EQ(pose.size(), 6u);
    EXPECT_NEAR(pose[0], 10, 1e-2);
    EXPECT_NEAR(pose[1], -15, 1e-2);
    EXPECT_NEAR(pose[2], 5, 1e-2);
    // Pixel offsets are returned in model units: (330 - 320) / 1.8 is about 5.56, and the depth
    // that would produce this scale is 800 / 1.8, about 444.4.
    EXPECT_NEAR(pose[3], (tx - cx) / s, 1e-2);
    EXPECT_NEAR(pose[4], (ty - cy) / s, 1e-2);
    EXPECT_NEAR(pose[5], f / s, 1e-2);

    WeightPairs ones(X.size(), {1.f, 1.f});
    const std::vector<float> quat = solvePNPWithWeakByQuat(X, x, ones, f, cx, cy, 0);
    // The translations are compared directly, but the angles follow the other convention and are
    // checked against the quaternion conversion below.
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(quat[i], pose[i], 1e-3) << i;
    ExpectVec(cv::Vec3d(quat[0], quat[1], quat[2]), rotationMatrix2EulerDegreeByQuat(R), 1e-2);

    // A (0, 0) pair removes a planted outlier.
    x[3] += cv::Point2f(80, -60);
    WeightPairs drop = ones;
    drop[3] = {0.f, 0.f};
    const std::vector<float> robust = solvePNPWithWeakByQuat(X, x, drop, f, cx, cy, 0);
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(robust[i], pose[i], 1e-2) << i;
    // With full weight the outlier shifts the mean image x by 80 / 10 = 8 pixels. This shows that
    // the zero weight, and not some tolerance of the solver, gave the good result above.
    EXPECT_GT(std::fabs(solvePNPWithWeakByQuat(X, x, ones, f, cx, cy, 0)[3] - pose[3]), 0.1);

    try {
        solvePNPWithWeakByQuat(X, x, WeightPairs(2), f, cx, cy, 0);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "model_points.size() == weight_pair.size()");
    }
    try {
        // Both lists have three entries, so the minimum of four is the condition that fails.
        solvePNPWithWeak({X.begin(), X.begin() + 3}, {x.begin(), x.begin() + 3}, f, cx, cy, 0);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "image_points.size() >= 4");
    }
    EXPECT_THROW(solvePNPWithWeak(X, {x.begin(), x.begin() + 5}, f, cx, cy, 0), std::invalid_argument);
}

TEST(CameraMatrix, ScaledOrthoFastWithFlip) {
    const std::vector<cv::Point3f> X = ModelPoints();
    const cv::Matx33d R = Ry(20 * kDeg) * Rx(-5 * kDeg);
    const double s = 0.7, h = 480;
    std::vector<cv::Point2f> x = WeakProject(X, R, s, 100, 90);
    // Turns the points into y-down image coordinates; the true argument and the height passed to
    // the solver undo this.
    for (cv::Point2f& p : x) p.y = float(h - p.y);
    std::vector<cv::Vec4f> storage;
    for (const cv::Point3f& p : X) storage.emplace_back(p.x, p.y, p.z, 1.f);
    // The pointers refer into storage, so they are taken after it has stopped growing; another
    // emplace_back could move the elements and leave them dangling.
    std::vector<float*> model;
    for (cv::Vec4f& v : storage) model.push_back(v.val);
    const ScaledOrthoPose pose = solveposeprojectmatrixFast(x, model, true, 640, int(h));
    EXPECT_NEAR(pose.s, s, 1e-4);
    // The shift is in model units, so 100 pixels at scale 0.7 become about 142.9.
    EXPECT_NEAR(pose.tx, 100 / s, 1e-2);
    EXPECT_NEAR(pose.ty, 90 / s, 1e-2);
    ASSERT_EQ(pose.R.type(), CV_32F);
    cv::Mat Rf;
    cv::Mat(R).convertTo(Rf, CV_32F);
    EXPECT_LT(cv::norm(Rf, pose.R, cv::NORM_INF), 1e-4);
    model.pop_back();
    EXPECT_THROW(solveposeprojectmatrixFast(x, model, true, 640, int(h)), std::invalid_argument);
}

TEST(CameraMatrix, FullPerspectiveSolversMatchSolvePnP) {
    const std::vector<cv::Point3f> X = ModelPoints();
    const cv::Mat K = (cv::Mat_<double>(3, 3) << 900, 0, 320, 0, 900, 240, 0, 0, 1);
    // Ground truth as the pipeline's pose vector: the model-view [R | t].
    const std::vector<float> truth = {8, -12, 4, 10, -5, 600};
    cv::Mat Rt;
    poseParams2TransformMatrix(truth, Rt);
    cv::Mat rvec, R64;
    Rt.colRange(0, 3).convertTo(R64, CV_64F);
    cv::Rodrigues(R64, rvec);
    // Repeats the last three values of truth in double precision; the two must be changed
    // together.
    const cv::Mat tvec = (cv::Mat_<double>(3, 1) << 10, -5, 600);
    std::vector<cv::Point2f> x;
    cv::projectPoints(X, rvec, tvec, K, cv::noArray(), x);

    // The vector is both input and output: the first six values are replaced and the trailing 41
    // and 42 must survive.
    std::vector<float> pose = {5, -8, 0, 0, 0, 550, 41, 42};
    solvePNPWithFull(X, x, K, pose);
    ASSERT_EQ(pose.size(), 8u);
    // Reading the matrix back removes the half turn about x, so the expected angles are again
    // about 8, -12 and 4.
    const cv::Vec3d want = rotationMatrix2EulerDegree(cv::Matx33d(R64));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose[i], want[i], 1e-2) << i;
    EXPECT_NEAR(pose[5], 600, 0.5);
    EXPECT_EQ(pose[6], 41.f);
    EXPECT_EQ(pose[7], 42.f);
    std::vector<float> short_pose = {1, 2, 3, 4, 5};
    EXPECT_THROW(solvePNPWithFull(X, x, K, short_pose), std::out_of_range);
    // A vector too short for a pose must be rejected before anything is written to it.
    EXPECT_EQ(short_pose, (std::vector<float>{1, 2, 3, 4, 5}));

    // Unlike solvePNPWithFull, this solver discards the old contents and leaves exactly six
    // values.
    std::vector<float> epnp(20, 9.f);
    solveEPNP(X, x, K, epnp);
    ASSERT_EQ(epnp.size(), 6u);
    EXPECT_NEAR(epnp[5], 600, 1.0);

    // Gauss-Newton from the true pose stops at once.
    const cv::Mat aligned = alignPose(X, x, K, Rt, {});
    EXPECT_LT(cv::norm(aligned, Rt, cv::NORM_INF), 1e-3);
    // From a disturbed start it walks back.
    cv::Mat start = Rt.clone();
    start.at<float>(0, 3) += 4.f;
    start.at<float>(2, 3) += 10.f;
    const cv::Mat refined = alignPose(X, x, K, start, WeightPairs(X.size(), {1.f, 1.f}));
    // Starting 4 units off in x, the result has to end closer to 10 than that; full convergence is
    // not demanded.
    EXPECT_LT(std::fabs(refined.at<float>(0, 3) - 10.f), std::fabs(start.at<float>(0, 3) - 10.f));
    EXPECT_THROW(alignPose(X, x, K, Rt, WeightPairs(2)), std::invalid_argument);
}

}  // namespace
