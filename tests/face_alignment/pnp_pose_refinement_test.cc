/*
 * Checks the step that turns a weak-perspective head pose into a full perspective one. Each
 * recovery test projects a synthetic 82-point face with a known rotation and translation, hands
 * the solver a start pose built from that truth, and compares the refined result with it. Other
 * cases cover starts that must be refused and the matrix conversion from Eigen to OpenCV.
 */
#include "face_alignment/pnp_pose_refinement.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "face_alignment/pose_model_data.h"
#include "support/pose_model_fixture.h"

namespace {

using nimbo_test::ProjectPinhole;
using nimbo_test::RodriguesMatrix;
using nimbo_test::SyntheticCoefficients;
using nimbo_test::SyntheticLayout82;

constexpr float kFocal = 800.0f, kCx = 320.0f, kCy = 240.0f;

// The weak-perspective pose a fit would find for a face at depth tz.
Eigen::VectorXf WeakStart(const cv::Vec3d& rvec, const cv::Vec3d& tvec, const cv::Vec3d& rvec_error) {
    Eigen::VectorXf pose(6);
    const float s = kFocal / static_cast<float>(tvec[2]);
    // The order is scale, three rotation components, then the image position of the model origin.
    // With tvec (0.4, -0.3, 12) the scale is 800 / 12 = 66.67 and the position (320 + 26.67, 240 -
    // 20) = (346.67, 220).
    pose << s, static_cast<float>(rvec[0] + rvec_error[0]), static_cast<float>(rvec[1] + rvec_error[1]),
        static_cast<float>(rvec[2] + rvec_error[2]), static_cast<float>(kCx + s * tvec[0]),
        static_cast<float>(kCy + s * tvec[1]);
    return pose;
}

using PnPRefinement = nimbo_test::SyntheticPoseModelTest;

TEST_F(PnPRefinement, RecoversAPinholePose) {
    const Eigen::VectorXf c = SyntheticCoefficients(GetPoseModelData(), 0.5f);
    const cv::Vec3d rvec(0.15, -0.35, 0.1), tvec(0.4, -0.3, 12.0);
    const std::vector<cv::Point2f> landmarks =
        ProjectPinhole(SyntheticLayout82(GetPoseModelData(), c), rvec, tvec, kFocal, kCx, kCy);
    const PoseFittingModel record(GetPoseModelData());
    Eigen::Matrix3f r;
    Eigen::Vector3f t;
    // The start is 0.05 rad off on each axis, far outside the 1e-3 tolerance, so handing back the
    // start pose would fail.
    ASSERT_EQ(RefinePoseWithPnP(record, landmarks, c, WeakStart(rvec, tvec, {0.05, 0.05, -0.05}), r, t, kFocal, kFocal,
                                kCx, kCy, false),
              0);
    EXPECT_TRUE(r.isApprox(RodriguesMatrix(rvec), 1e-3f)) << r;
    EXPECT_TRUE(t.isApprox(Eigen::Vector3f(0.4f, -0.3f, 12.0f), 1e-3f)) << t.transpose();
}

// With use_contour the 96 object points are the record's point model, whose
// contour slots the test fills with the contour landmarks' vertices.
TEST_F(PnPRefinement, ContourSlotsComeFromTheRecord) {
    const Eigen::VectorXf c = Eigen::VectorXf::Zero(20);
    const std::vector<cv::Point3f> layout = SyntheticLayout82(GetPoseModelData(), c);
    const cv::Vec3d rvec(-0.1, 0.25, 0.05), tvec(-0.2, 0.1, 15.0);
    const std::vector<cv::Point2f> landmarks = ProjectPinhole(layout, rvec, tvec, kFocal, kCx, kCy);
    PoseFittingModel record(GetPoseModelData());
    const int contour[18] = {61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 72, 73, 74, 75, 76, 77, 78, 79};
    // point_mean holds 96 x values, then 96 y, then 96 z, and the contour takes slots 60 to 95 of
    // each block: hence 60, 96 + 60 = 156 and 192 + 60 = 252. The 18 landmarks fill the 36 slots
    // twice, so k = 0 and k = 18 both get landmark 61. With zero coefficients the mean alone fixes
    // the points.
    for (int k = 0; k < 36; ++k) {
        const cv::Point3f& p = layout[contour[k % 18]];
        record.point_mean[60 + k] = p.x;
        record.point_mean[156 + k] = p.y;
        record.point_mean[252 + k] = p.z;
    }
    Eigen::Matrix3f r;
    Eigen::Vector3f t;
    ASSERT_EQ(RefinePoseWithPnP(record, landmarks, c, WeakStart(rvec, tvec, {0.02, -0.03, 0.02}), r, t, kFocal, kFocal,
                                kCx, kCy, true),
              0);
    EXPECT_TRUE(r.isApprox(RodriguesMatrix(rvec), 1e-3f)) << r;
    EXPECT_TRUE(t.isApprox(Eigen::Vector3f(-0.2f, 0.1f, 15.0f), 1e-3f)) << t.transpose();
}

// A fit translation at the principal point starts at X = Y = 0, Z = fx / s:
// when that is the true pose the solver stays on it.
TEST_F(PnPRefinement, StartsAtTheWeakPerspectiveDepth) {
    const Eigen::VectorXf c = Eigen::VectorXf::Zero(20);
    const float s = 64.0f;
    // The depth is 800 / 64 = 12.5, the value expected of t below.
    const cv::Vec3d rvec(0.1, 0.2, -0.1), tvec(0.0, 0.0, kFocal / s);
    const std::vector<cv::Point2f> landmarks =
        ProjectPinhole(SyntheticLayout82(GetPoseModelData(), c), rvec, tvec, kFocal, kCx, kCy);
    Eigen::VectorXf pose(6);
    pose << s, 0.1f, 0.2f, -0.1f, kCx, kCy;
    Eigen::Matrix3f r;
    Eigen::Vector3f t;
    ASSERT_EQ(RefinePoseWithPnP(PoseFittingModel(GetPoseModelData()), landmarks, c, pose, r, t, kFocal, kFocal, kCx,
                                kCy, false),
              0);
    EXPECT_LT((t - Eigen::Vector3f(0.0f, 0.0f, 12.5f)).norm(), 1e-4f) << t.transpose();
}

// Scales that give no finite start depth, a zero focal length and landmark
// lists of another size are refused before the solver runs.
TEST_F(PnPRefinement, RefusesUnusableStarts) {
    const Eigen::VectorXf c = Eigen::VectorXf::Zero(20);
    const std::vector<cv::Point2f> landmarks(82, cv::Point2f(300, 200));
    const PoseFittingModel record(GetPoseModelData());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row spoils one input. By Z = fx / s a scale of -3 would put the face about 267 units
    // behind the camera and an infinite one at depth 0; the last row passes 94 points where 82 are
    // needed.
    const struct {
        float scale, focal;
        size_t points;
    } cases[] = {{0.0f, kFocal, 82}, {-3.0f, kFocal, 82}, {nan, kFocal, 82},  {inf, kFocal, 82},
                 {50.0f, 0.0f, 82},  {50.0f, nan, 82},    {50.0f, kFocal, 94}};
    for (const auto& k : cases) {
        Eigen::VectorXf pose(6);
        pose << k.scale, 0, 0, 0, 300, 200;
        // The sevens show that a refusal leaves both outputs as the caller had them.
        Eigen::Matrix3f r = Eigen::Matrix3f::Constant(7.0f);
        Eigen::Vector3f t = Eigen::Vector3f::Constant(7.0f);
        const std::vector<cv::Point2f> points(k.points, cv::Point2f(300, 200));
        EXPECT_EQ(RefinePoseWithPnP(record, points, c, pose, r, t, k.focal, k.focal, kCx, kCy, false), -1)
            << k.scale << " " << k.focal << " " << k.points;
        EXPECT_EQ(r, Eigen::Matrix3f::Constant(7.0f));
        EXPECT_EQ(t, Eigen::Vector3f::Constant(7.0f));
    }
}

TEST(EigenToCvMat, CopiesRowsAndColumns) {
    Eigen::MatrixXf m(2, 3);
    m << 1, 2, 3, 4, 5, 6;
    cv::Mat out;
    EigenToCvMat(m, out);
    ASSERT_EQ(out.type(), CV_32F);
    ASSERT_EQ(out.size(), cv::Size(3, 2));
    // Eigen stores this matrix by columns and OpenCV by rows. A plain memory copy would give 2
    // here and 5 at (1, 0), so the two checks catch a mixed-up order.
    EXPECT_EQ(out.at<float>(0, 2), 3.0f);
    EXPECT_EQ(out.at<float>(1, 0), 4.0f);
    m(0, 0) = 9.0f;  // own storage
    EXPECT_EQ(out.at<float>(0, 0), 1.0f);
    // An input without rows must also replace the earlier 2 by 3 contents.
    EigenToCvMat(Eigen::MatrixXf(0, 3), out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
