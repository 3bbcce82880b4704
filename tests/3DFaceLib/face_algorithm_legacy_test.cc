/*
 * Runs FaceAlgorithm's fitters end to end on small model bundles written to a scratch directory,
 * and checks its axis drawing on a plain image. LegacyLoad pairs a bundle writer with its loader
 * by model kind; the tests then compare results with the model's own matrices, or with the
 * rotation and scale that projected the landmarks. Results arrive through return values, an output
 * array, public members and the process-wide Global_params, so they are read right after the call
 * that sets them. Refused input is checked through marker values that must survive the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "3DFaceLib/CameraMatrix.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmTables.h"
#include "3DFaceLib/VQFace3DPointsStable.h"
#include "support/bundle_writer.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::ScratchDir;
using nimbo_test::WrittenBundle;

// A fitter loaded from a freshly written bundle; the loader's lines are
// swallowed.
struct LegacyFitter {
    // Members are destroyed in reverse order, so the fitter goes first and the directory object
    // outlives everything loaded from it.
    ScratchDir dir;
    WrittenBundle written;
    std::unique_ptr<FaceAlgorithm> fa = std::make_unique<FaceAlgorithm>();
};

std::unique_ptr<LegacyFitter> LegacyLoad(FaceModelKind kind) {
    auto l = std::make_unique<LegacyFitter>();
    // Set before any loader runs, so that loading already sees this device.
    l->fa->network_device = krni::DEVICE_NAIVE;
    // GoogleTest allows one capture per stream at a time, so both must be closed again before a
    // test starts its own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok = false;
    if (kind == FaceModelKind::V1) {
        l->written = nimbo_test::WriteV1Bundle(l->dir.Path());
        ok = l->fa->InitData(l->written.path, {}, {});
    } else if (kind == FaceModelKind::V3) {
        l->written = nimbo_test::WriteV3Bundle(l->dir.Path());
        ok = l->fa->InitData_V3(l->written.path, {}, {});
    } else {
        l->written = nimbo_test::WriteSecondFamilyBundle(l->dir.Path());
        ok = l->fa->InitBoLuData(l->written.path, {});
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Checked after the captures end, so a failure message is not swallowed with the loader's
    // output. EXPECT is used because ASSERT needs a void function; after a failed load the object
    // is still returned and the test goes on.
    EXPECT_TRUE(ok);
    return l;
}

// The written face's 68 landmarks under s·R + t, image y down.
std::vector<cv::Point2f> LegacyOrthoLandmarks(const cv::Matx33d& R, double s, double tx, double ty, int height) {
    std::vector<cv::Point2f> out;
    for (const cv::Point3f& X : nimbo_test::BundleFaceLandmarks()) {
        // The depth p[2] is dropped after the rotation, which makes the projection orthographic: z
        // matters just by what the rotation turns into x and y.
        const cv::Vec3d p = R * cv::Vec3d(X.x, X.y, X.z);
        // The model's y points up. With height 480, s 2 and ty 240, a rotated y of 10 gives 480 -
        // (20 + 240) = 220, which is above the middle row 240.
        out.emplace_back(float(s * p[0] + tx), float(height - (s * p[1] + ty)));
    }
    return out;
}

TEST(FaceAlgorithmDrawPoseTest, DrawsTheThreeAxesAsLines) {
    struct Row {
        cv::Matx33f rotation;
        float length;
    };
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // The identity leaves the z axis pointing along the view, so the second row turns by 0.3 rad
    // about y to give it a visible length.
    for (const Row& row : {Row{cv::Matx33f::eye(), 50.f}, Row{cv::Matx33f(c, 0, s, 0, 1, 0, -s, 0, c), 40.f}}) {
        FaceAlgorithm fa;
        cv::Mat drawn = cv::Mat::zeros(240, 240, CV_8UC3), expected = drawn.clone();
        fa.drawPose(drawn, cv::Mat(row.rotation), row.length);
        // Columns are the origin and the ends of x, y and z. The y end is negated because image
        // rows grow downwards.
        const cv::Mat axes = (cv::Mat_<float>(3, 4) << 0, row.length, 0, 0, 0, 0, -row.length, 0, 0, 0, 0, -row.length);
        // The first two rows of the rotation give image x and y, and 120 is the centre of the 240
        // pixel image. In the turned row the z end lands at x = 120 - 40·sin 0.3, about 108.2.
        const cv::Mat P = cv::Mat(row.rotation).rowRange(0, 2) * axes + 120.f;
        // Ends are cut to whole pixels, not rounded, so 108.2 becomes 108. The comparison below is
        // exact, so another rounding would fail it.
        auto at = [&](int k) { return cv::Point(int(P.at<float>(0, k)), int(P.at<float>(1, k))); };
        cv::line(expected, at(0), at(1), cv::Scalar(255, 0, 0), 2, cv::LINE_8, 0);
        cv::line(expected, at(0), at(2), cv::Scalar(0, 255, 0), 2, cv::LINE_8, 0);
        cv::line(expected, at(0), at(3), cv::Scalar(0, 0, 255), 2, cv::LINE_8, 0);
        // The infinity norm is the largest single difference, so zero means that all pixels agree,
        // background included.
        EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0.0);
    }
    // Identity, length 50: x ends at (170, 120) in blue, y at (120, 70) in
    // green; the z axis is a red dot at the origin.
    FaceAlgorithm fa;
    cv::Mat image = cv::Mat::zeros(240, 240, CV_8UC3);
    fa.drawPose(image, cv::Mat::eye(3, 3, CV_32F), 50.f);
    // at() takes row then column: this is x 160, y 120, ten pixels short of the end of the x line.
    EXPECT_EQ(image.at<cv::Vec3b>(120, 160), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(80, 120), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(120, 120)[2], 255);
    EXPECT_THROW(fa.drawPose(image, cv::Mat::eye(2, 2, CV_32F), 50.f), std::invalid_argument);
}

TEST(FaceAlgorithmSecondFamilyTest, ReconstructsMeanPlusIdentity) {
    auto l = LegacyLoad(FaceModelKind::SecondFamily);
    FaceAlgorithm& fa = *l->fa;
    // An empty first matrix stands for no expression, and zero identity coefficients leave the
    // mean alone. The mean is one column of x, y, z triplets, so vertex 5 occupies rows 15 to 17.
    const std::vector<cv::Point3f> zero =
        fa.Reconsitutionbolu(cv::Mat(), cv::Mat::zeros(fa.blenshape_id_bolu.cols, 1, CV_32F));
    ASSERT_EQ(zero.size(), size_t(fa.mean.rows / 3));
    EXPECT_EQ(zero[5], cv::Point3f(fa.mean.at<float>(15), fa.mean.at<float>(16), fa.mean.at<float>(17)));
    // Double coefficients must work as well as the float ones above.
    cv::Mat id = cv::Mat::zeros(fa.blenshape_id_bolu.cols, 1, CV_64F);
    id.at<double>(2) = 0.5;
    const std::vector<cv::Point3f> moved = fa.Reconsitutionbolu(cv::Mat(), id);
    // Row 15 is the x of vertex 5 (3 · 5 + 0), so coefficient 2 at 0.5 moves it by half of that
    // basis entry.
    EXPECT_NEAR(moved[5].x, fa.mean.at<float>(15) + 0.5f * fa.blenshape_id_bolu.at<float>(15, 2), 1e-4);
    EXPECT_THROW(fa.Reconsitutionbolu(cv::Mat(), cv::Mat::zeros(3, 1, CV_32F)), std::invalid_argument);
}

TEST(FaceAlgorithmSecondFamilyTest, FitsTargetsAndRefusesShortInput) {
    auto l = LegacyLoad(FaceModelKind::SecondFamily);
    FaceAlgorithm& fa = *l->fa;
    // The mean's own landmark vertices, lifted by 2 in y: a target close to the model.
    std::vector<cv::Point3f> targets;
    for (int v : fa.landmark_vertex_ids)
        targets.emplace_back(fa.mean.at<float>(3 * v), fa.mean.at<float>(3 * v + 1) + 2.f,
                             fa.mean.at<float>(3 * v + 2));
    const size_t n = size_t(fa.mean.rows / 3);

    // The value 7 is a marker: a refused call must leave the caller's mesh as it was.
    std::vector<cv::Point3f> mesh(n, cv::Point3f(7, 7, 7));
    const std::vector<cv::Point3f> short_targets(targets.begin(), targets.begin() + 100);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(fa.ReturnPosebolu(mesh, short_targets, 0, true).empty());
    // One vertex short of the model. The mesh must arrive with its full size, since a smaller one
    // is refused rather than resized.
    std::vector<cv::Point3f> short_mesh(n - 1);
    EXPECT_TRUE(fa.ReturnPosebolu(short_mesh, targets, 0, true).empty());
    EXPECT_EQ(mesh[0], cv::Point3f(7, 7, 7));

    // With the last argument false the expression is still solved, returned and stored, but left
    // out of the mesh.
    const std::vector<float> expression = fa.ReturnPosebolu(mesh, targets, 0, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(expression.size(), size_t(fa.blendshape_basis.cols));
    EXPECT_EQ(fa.family_expression_coefficients, expression);
    // Without the expression the mesh is mean + identity offset.
    cv::Mat id(fa.identity_coefficient_list, true);
    const std::vector<cv::Point3f> identity_only = fa.Reconsitutionbolu(cv::Mat(), id);
    ASSERT_EQ(identity_only.size(), mesh.size());
    for (size_t v : {size_t(0), n / 2, n - 1}) EXPECT_LT(cv::norm(identity_only[v] - mesh[v]), 1e-3);
}

TEST(FaceAlgorithmOrthoFitTest, ProfileOptimiserRecoversRotationAndCamera) {
    auto l = LegacyLoad(FaceModelKind::V1);
    FaceAlgorithm& fa = *l->fa;
    const int width = 640, height = 480;
    for (double yaw_deg : {0.0, 12.0, -15.0}) {
        SCOPED_TRACE(yaw_deg);
        const double yaw = yaw_deg * CV_PI / 180.0;
        const cv::Matx33d R(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
        // Scale 2 with the model origin at the image centre; the fit has to find these values
        // again from the points alone.
        const std::vector<cv::Point2f> points = LegacyOrthoLandmarks(R, 2.0, 320, 240, height);
        float out[6] = {};
        const std::vector<float> weights = fa.ReturnPose_profile_optimize(
            out, points, width, height, 2, BlendshapeFittingExpression, BlendshapeFittingDenseMesh);
        ASSERT_EQ(weights.size(), 52u);
        // out holds the rotation angles in radians in its first three entries, yaw being the
        // second, and the scale in the fourth.
        EXPECT_NEAR(out[1], float(yaw), 0.05);
        EXPECT_NEAR(out[0], 0.f, 0.05);
        EXPECT_NEAR(out[2], 0.f, 0.05);
        EXPECT_NEAR(out[3], 2.f, 0.1);
        EXPECT_EQ(Global_params.camera_type, CameraType::Orthographic);
        EXPECT_EQ(Global_params.left, 0.f);
        EXPECT_EQ(Global_params.bottom, 0.f);
        // The camera lives in the frame scaled by the eye ratio r.
        const float r = __AlignPtsByEye(points, fa.mean_profile, 36, 45);
        const int w = int(width / r), h = int(height / r);
        // The scale shrinks by r just as the image size does, so r cancels in w / s: whatever its
        // value, right comes out near 640 / 2 = 320 and top near 480 / 2 = 240. Cutting w and h to
        // whole pixels is part of what the tolerance absorbs.
        const float s = out[3] / r;
        EXPECT_EQ(Global_params.screen_width, w);
        EXPECT_EQ(Global_params.screen_height, h);
        EXPECT_NEAR(Global_params.right, w / s, 1e-3 * w);
        EXPECT_NEAR(Global_params.top, h / s, 1e-3 * h);
        EXPECT_EQ(fa.mesh_vertices.size(), size_t(fa.mean.rows / 3));
        // This fit uses 66 of the 68 landmarks.
        EXPECT_EQ(fa.fitted_landmark_vertices.size(), 66u);
    }
}

TEST(FaceAlgorithmOrthoFitTest, RegionBasedOptimiserRecoversRotation) {
    auto l = LegacyLoad(FaceModelKind::V1);
    FaceAlgorithm& fa = *l->fa;
    const double yaw = 10.0 * CV_PI / 180.0;
    const cv::Matx33d R(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
    const std::vector<cv::Point2f> points = LegacyOrthoLandmarks(R, 1.5, 320, 240, 480);
    float out[6] = {};
    for (BlendshapeFittingType type : {BlendshapeFittingExpression, BlendshapeFittingNeutral}) {
        // The smoother carries state from call to call; without the reset the second type could be
        // influenced by the first fit.
        fa.points_stable->reset();
        const std::vector<float> weights =
            fa.ReturnPose2_optimize_49_regionbased(out, points, 640, 480, 2, type, BlendshapeFittingDenseMesh);
        ASSERT_EQ(weights.size(), 52u);
        EXPECT_NEAR(out[1], float(yaw), 0.05);
        EXPECT_NEAR(out[3], 1.5f, 0.1);
        EXPECT_EQ(fa.projected_mesh.size(), fa.mesh_vertices.size());
        // Unlike the profile fit, this one reports the model's landmark list unchanged.
        EXPECT_EQ(fa.fitted_landmark_vertices, fa.landmark_vertex_ids);
    }
}

TEST(FaceAlgorithmOrthoFitTest, OptimisersLeaveOtherModelsAlone) {
    auto l = LegacyLoad(FaceModelKind::V3);
    FaceAlgorithm& fa = *l->fa;
    const std::vector<float> before = fa.expression_weights;
    // A copy by value, taken before the calls, because the optimisers write to the global camera
    // on a V1 model.
    const FacePoseParameters params = Global_params;
    float out[6] = {9, 9, 9, 9, 9, 9};
    const std::vector<cv::Point2f> points = LegacyOrthoLandmarks(cv::Matx33d::eye(), 2.0, 320, 240, 480);
    EXPECT_TRUE(fa.ReturnPose_profile_optimize(out, points, 640, 480, 2, BlendshapeFittingExpression,
                                               BlendshapeFittingDenseMesh)
                    .empty());
    EXPECT_TRUE(fa.ReturnPose2_optimize_49_regionbased(out, points, 640, 480, 2, BlendshapeFittingExpression,
                                                       BlendshapeFittingDenseMesh)
                    .empty());
    EXPECT_EQ(fa.expression_weights, before);
    EXPECT_EQ(out[0], 9.f);
    // Comparing the whole struct as bytes catches a change to any camera field without naming
    // them.
    EXPECT_EQ(std::memcmp(&params, &Global_params, sizeof(params)), 0);
}

}  // namespace
