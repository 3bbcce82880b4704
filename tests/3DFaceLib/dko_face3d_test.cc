/*
 * Runs the C-style V3 face-fitting calls on synthetic landmarks projected from a known head pose,
 * then checks the output record and the fitter's own fields. A fixture writes a model bundle to a
 * scratch directory and opens a fresh handle on it for each of its tests, so smoothing history and
 * calibration start empty. Within a test that state carries over from fit to fit, and
 * dko_dl_face3d_reset_face has to be called before a fit that must start anew. Refusal tests fill
 * the record with a byte pattern beforehand, so that a return of -1 can be shown to have written
 * nothing. Tests of independence compare one handle's records with those of a second handle that
 * saw only the ordinary calls.
 */
#include "3DFaceLib/dko_face3D.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/VQFace3DPointsStable.h"
#include "support/bundle_writer.h"
#include "support/face3d_handle.h"
#include "support/face3d_landmarks.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::Face3DCamera;
using nimbo_test::Face3DHandle;
using nimbo_test::BundleHeadPose;
using nimbo_test::ProjectBundleLandmarks;
using Overrides = std::vector<std::pair<int, float>>;

// Members are destroyed in reverse order of declaration, so the handle goes before the scratch
// directory its bundle was read from. Keep dir_ above handle_.
class DkoFace3DTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bundle must be on disk before the handle is built, since the handle opens it by
        // path. A failed ASSERT here makes gtest skip the test body, so no test works on a null
        // handle.
        bundle_ = nimbo_test::WriteV3Bundle(dir_.Path());
        handle_ = std::make_unique<Face3DHandle>(bundle_.path);
        ASSERT_EQ(handle_->created(), 0);
        ASSERT_NE(handle_->get(), nullptr);
    }

    // Gives an lvalue, which callers can bind to the API's void*& parameters or take the address
    // of, as the two-handle loop further down does.
    void*& H() { return handle_->get(); }
    // The algorithm object behind the same handle, for state that the output record does not
    // carry, such as a pending calibration or the smoothing windows.
    FaceAlgorithm& Fitter() { return handle_->fitter(); }

    // Each call overwrites the shared out_, so a result needed later must be copied first. Calls
    // that leave face_id at 0 continue the same face and its history. The default fov has to agree
    // with the one camera_ projects with, or the recovered depth would be scaled.
    int Fit(const std::vector<cv::Point2f>& points, int level, int mesh_type, const Overrides& overrides = {},
            bool postprocess = false, int face_id = 0, float fov = 60.f) {
        return dko_dl_face3D_mesh_fitting_V3(H(), points, camera_.width, camera_.height, fov, face_id, *out_,
                                             VQFace3DExpressionLevel(level), mesh_type, overrides, postprocess);
    }

    nimbo_test::ScratchDir dir_;
    nimbo_test::WrittenBundle bundle_;
    std::unique_ptr<Face3DHandle> handle_;
    Face3DCamera camera_;
    std::unique_ptr<vq_face_shape_3d> out_ = std::make_unique<vq_face_shape_3d>();
};

// Angles come from a weak-perspective quaternion fit (an off-axis face reads
// about a degree turned); the translation from the full perspective pose.
TEST_F(DkoFace3DTest, RecoversThePoseOfAProjectedFace) {
    struct Case {
        float pitch, yaw;
        int level, mesh_type;
    };
    for (const Case& c : {Case{5.f, 0.f, 0, 0}, Case{5.f, 15.f, 0, 0}, Case{5.f, 0.f, 1, 1}, Case{5.f, 15.f, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " level " << c.level);
        // Without the reset, the history of the face at yaw 0 would pull on the one at yaw 15 that
        // follows it.
        dko_dl_face3d_reset_face(H());
        const std::vector<float> truth = BundleHeadPose(c.pitch, c.yaw);
        ASSERT_EQ(Fit(ProjectBundleLandmarks(truth, camera_), c.level, c.mesh_type), 0);
        // The first three pose values are pitch, yaw and roll in degrees, the last three the
        // translation. Depth gets ten times the tolerance of x and y, because it shows only
        // through the size of the projected face.
        EXPECT_NEAR(out_->pose[0], c.pitch, 2.0);
        EXPECT_NEAR(out_->pose[1], c.yaw, 2.0);
        EXPECT_NEAR(out_->pose[2], 0.f, 2.0);
        EXPECT_NEAR(out_->pose[3], truth[3], 0.5);
        EXPECT_NEAR(out_->pose[4], truth[4], 0.5);
        EXPECT_NEAR(out_->pose[5], truth[5], 5.0);
        EXPECT_EQ(out_->fov, 60.f);
        // Stored column by column, slots 3, 7, 11 and 15 are the bottom row 0 0 0 1. In row order
        // the first three would hold the translation, whose depth is far from zero.
        EXPECT_EQ(out_->pose_matrix[15], 1.f);
        for (int i : {3, 7, 11}) EXPECT_EQ(out_->pose_matrix[i], 0.f);
    }
}

TEST_F(DkoFace3DTest, FitConfidenceFallsWithTheHeadTurn) {
    ASSERT_EQ(Fit(ProjectBundleLandmarks(BundleHeadPose(0.f, 0.f), camera_), 1, 1), 0);
    EXPECT_FLOAT_EQ(out_->fit_confidence, 1.f);
    EXPECT_LT(out_->landmark_error, 1e-4f);
    // The second face must not be smoothed from the frontal one, or its turn would read as less
    // than 28 degrees and the confidence might not reach exactly 0. A turn of 15 degrees, used in
    // a later test, lies strictly between the two ends.
    dko_dl_face3d_reset_face(H());
    ASSERT_EQ(Fit(ProjectBundleLandmarks(BundleHeadPose(0.f, 28.f), camera_), 1, 1), 0);
    EXPECT_EQ(out_->fit_confidence, 0.f);
}

// One stray landmark far off the frame spans a landmark box past 46,340 px
// (about 94,400 in the alignment frame), whose squared diagonal an int cannot
// hold. The error stays the mean distance over that diagonal: the stray
// point, about one diagonal from its projection, gives nearly all of it, 1/66.
TEST_F(DkoFace3DTest, AStrayLandmarkFarOffTheFrameKeepsTheErrorANormalisedMean) {
    std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(0.f, 0.f), camera_);
    // 60000 squared is 3.6e9, while an int ends at about 2.147e9. One coordinate is enough to push
    // the squared diagonal over that limit.
    points[0].x = 60000.f;
    ASSERT_EQ(Fit(points, 1, 1), 0);
    // 66 is the number of landmarks the error averages over, two fewer than the 68 passed in. The
    // tolerance of a tenth leaves room for the small distances of the other 65 points.
    EXPECT_NEAR(out_->landmark_error, 1.f / 66.f, 0.1f / 66.f);
}

TEST_F(DkoFace3DTest, MeshTypeZeroGivesTheWrittenMeanAndPoseOnlyFitsNoShape) {
    ASSERT_EQ(Fit(ProjectBundleLandmarks(BundleHeadPose(0.f, 10.f), camera_), 0, 0), 0);
    // The mean is one column with x, y and z of each vertex in turn, so vertex 5 has its y in row
    // 3 * 5 + 1 = 16.
    for (int v : {0, 5, 1234, 2458})
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out_->mesh[v][k], bundle_.mean.at<float>(3 * v + k), 1e-4f) << v;
    // Level 0 with the mean mesh: one pose iteration, no shape or expression
    // fit; only the geometric blinks write weights.
    for (float c : Fitter().identity_coefficient_list) EXPECT_EQ(c, 0.f);
    // These weights are indexed by model component and not by output slot. The loop starts at 2
    // because the first two components are the blinks.
    for (size_t k = 2; k < Fitter().expression_weights.size(); ++k) EXPECT_EQ(Fitter().expression_weights[k], 0.f) << k;
}

TEST_F(DkoFace3DTest, PoseOnlyFitKeepsTheConfidenceAndRecomputesTheError) {
    ASSERT_EQ(Fit(ProjectBundleLandmarks(BundleHeadPose(0.f, 15.f), camera_), 1, 1), 0);
    const float confidence = out_->fit_confidence, error = out_->landmark_error;
    // The kept value has to differ from both 0 and 1. A frontal face would score 1 if the
    // confidence were recomputed, and a cleared field would read 0, so only a value strictly
    // between them proves that it was carried over.
    ASSERT_GT(confidence, 0.f);
    ASSERT_LT(confidence, 1.f);
    // The reset starts the face anew but leaves the last confidence in place, which is why the
    // pose-only fit below can still report it.
    dko_dl_face3d_reset_face(H());
    ASSERT_EQ(Fit(ProjectBundleLandmarks(BundleHeadPose(0.f, 0.f), camera_), 0, 0), 0);
    EXPECT_EQ(out_->fit_confidence, confidence);
    EXPECT_NE(out_->landmark_error, error);
}

TEST_F(DkoFace3DTest, RepeatedLandmarksGiveTheSamePoseEveryFrame) {
    const std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(3.f, 12.f), camera_);
    std::vector<std::vector<float>> poses;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_EQ(Fit(points, 1, 1), 0);
        // The six values are copied out because the next Fit writes over out_.
        poses.emplace_back(out_->pose, out_->pose + 6);
    }
    // Frames 1 and 2 start from the weak pose, later frames from the last
    // smoothed pose: equal within each group, close across them.
    for (int i = 0; i < 6; ++i) {
        // The frame numbers above count from 1, while poses counts from 0: poses[0] and poses[1]
        // form the first group, and poses[2] is the first to start from a smoothed pose. The
        // comparison is exact, so the fit must give identical bits for identical input and start.
        EXPECT_EQ(poses[1][size_t(i)], poses[0][size_t(i)]) << i;
        for (int frame = 3; frame < 5; ++frame) EXPECT_EQ(poses[size_t(frame)][size_t(i)], poses[2][size_t(i)]) << i;
        // Depth may differ by 2 between the groups and the other values by 0.1, since a small
        // change in apparent size moves the depth much further than the angles.
        EXPECT_NEAR(poses[2][size_t(i)], poses[0][size_t(i)], i == 5 ? 2.f : 0.1f) << i;
    }
    EXPECT_NEAR(poses[4][5], 500.f, 0.01f);
}

TEST_F(DkoFace3DTest, CalibrationCapturesTheNextFullFit) {
    const std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(0.f, 5.f), camera_);
    // The call only raises a flag. The reference is taken later, by the first fit that also solves
    // for shape and expression.
    EXPECT_EQ(dko_dl_face3d_calibrate_face(H()), 0);
    ASSERT_EQ(Fit(points, 0, 0), 0);  // pose only: the request stays armed
    EXPECT_TRUE(Fitter().calibrate_requested);
    EXPECT_EQ(Fitter().calibration_weight, 0.f);
    ASSERT_EQ(Fit(points, 2, 1), 0);
    EXPECT_FALSE(Fitter().calibrate_requested);
    EXPECT_EQ(Fitter().calibration_weight, 1.f);
    // The reference is a copy of the coefficients this very fit produced. It holds 46 expression
    // weights, one for each model component, and not the 52 of the output slots.
    EXPECT_EQ(Fitter().reference_identity_coefficients, Fitter().identity_coefficient_list);
    EXPECT_EQ(Fitter().reference_expression_weights.size(), 46u);
    // A reset also drops the calibration weight to 0, so a caller who wants a calibrated face
    // after it has to request calibration again.
    EXPECT_EQ(dko_dl_face3d_reset_face(H()), 0);
    EXPECT_EQ(Fitter().calibration_weight, 0.f);
}

TEST_F(DkoFace3DTest, NullHandleContractAndVersionTexts) {
    void* none = nullptr;
    std::string text = "kept";
    bool flag = true;
    // Reset, calibrate and smoothing settings treat a null handle as nothing to do and return 0,
    // while the calls that follow report -1.
    EXPECT_EQ(dko_dl_face3d_reset_face(none), 0);
    EXPECT_EQ(dko_dl_face3d_calibrate_face(none), 0);
    EXPECT_EQ(dko_dl_face3d_config_smooth(none, 1.f, 5, VQFace3DSmoothPose), 0);
    EXPECT_EQ(dko_dl_face3D_destroy(none), -1);
    EXPECT_EQ(dko_dl_get_version(none, text), -1);
    EXPECT_EQ(dko_dl_get_commit_time(none, text), -1);
    EXPECT_EQ(dko_dl_set_blendshapenames_enum(none, {1}), -1);
    EXPECT_EQ(dko_dl_set_blendshapenames_str(none, {"jawOpen"}), -1);
    EXPECT_EQ(dko_dl_face3D_express_detect(none, flag, BlendshapeExpressionKiss), -1);
    // The landmarks and camera are valid here, which leaves the null handle as the one reason for
    // refusal.
    EXPECT_EQ(dko_dl_face3D_mesh_fitting_V3(none, ProjectBundleLandmarks(BundleHeadPose(0, 0)), 1280, 720, 60.f, 0, *out_,
                                            VQFace3DExpressionLevelNormal, 1, {}, false),
              -1);
    EXPECT_EQ(dko_dl_face3D_deep_fitting(none, {}, cv::Mat(), 60.f, 0, *out_, 1), -1);
    EXPECT_EQ(dko_dl_face3D_deep_exp(none, {}, cv::Mat(), 60.f, 0, *out_, 1), -1);
    EXPECT_EQ(dko_dl_face3D_deep_pose(none, {}, cv::Mat(), 60.f, 0, *out_, 1), -1);
    // The failed calls must not touch their output arguments. The preset text and flag would show
    // a write.
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(flag);

    ASSERT_EQ(dko_dl_get_version(H(), text), 0);
    EXPECT_EQ(text, "4.1.5.4_V3");
    ASSERT_EQ(dko_dl_get_commit_time(H(), text), 0);
    EXPECT_EQ(text, "2022-03-08.11");
}

TEST_F(DkoFace3DTest, SmoothingWindowsAreClamped) {
    // The window is held between 3 and 30 frames: 40 becomes 30 and, below, 1 becomes 3. The
    // strength passes through unchanged. Pose and expression keep separate windows, chosen by the
    // last argument.
    EXPECT_EQ(dko_dl_face3d_config_smooth(H(), 0.5f, 40, VQFace3DSmoothPose), 0);
    EXPECT_EQ(Fitter().points_stable->pointsPoseWindow, 30);
    EXPECT_EQ(Fitter().points_stable->poseStrength, 0.5f);
    EXPECT_EQ(dko_dl_face3d_config_smooth(H(), 0.5f, 1, VQFace3DSmoothExpression), 0);
    EXPECT_EQ(Fitter().points_stable->expWindow, 3);
}

TEST_F(DkoFace3DTest, OverridesReachTheOutputSlotsAndPostprocessingNeedsThem) {
    const std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(0.f, 5.f), camera_);
    ASSERT_EQ(Fit(points, 1, 1, {{19, 0.5f}}), 0);
    EXPECT_EQ(out_->blendshape_weights[19], 0.5f);
    // When a slot is listed twice, the later entry wins: 0.2 is replaced by 0.7.
    ASSERT_EQ(Fit(points, 1, 1, {{19, 0.2f}, {19, 0.7f}}), 0);
    EXPECT_EQ(out_->blendshape_weights[19], 0.7f);
    // An empty override list with postprocess set is not post-processed.
    Face3DHandle other(bundle_.path);
    auto plain = std::make_unique<vq_face_shape_3d>();
    // The first handle has already fitted this face with overrides. Only after a reset can its
    // record equal that of the new handle.
    dko_dl_face3d_reset_face(H());
    ASSERT_EQ(Fit(points, 1, 1, {}, true), 0);
    // The literal 1280, 720 and 60 have to match what Fit passes from the fixture, because the two
    // records are compared for equality.
    ASSERT_EQ(dko_dl_face3D_mesh_fitting_V3(other.get(), points, 1280, 720, 60.f, 0, *plain,
                                            VQFace3DExpressionLevelNormal, 1, {}, false),
              0);
    EXPECT_TRUE(nimbo_test::SameFaceRecord(*out_, *plain));
}

TEST_F(DkoFace3DTest, ExpressionDetection) {
    bool flag = true;
    ASSERT_EQ(Fit(ProjectBundleLandmarks(BundleHeadPose(0.f, 0.f), camera_), 1, 1), 0);
    // The flag starts as true, so reading false afterwards proves that the call wrote it.
    EXPECT_EQ(dko_dl_face3D_express_detect(H(), flag, BlendshapeExpressionType(1)), 0);
    EXPECT_FALSE(flag);
    EXPECT_EQ(dko_dl_face3D_express_detect(H(), flag, BlendshapeExpressionKiss), 0);  // a neutral face
    flag = true;
    // Empty weights are the state in which nothing has been fitted. The call then fails and must
    // leave the flag as the caller set it.
    Fitter().expression_weights.clear();
    EXPECT_EQ(dko_dl_face3D_express_detect(H(), flag, BlendshapeExpressionKiss), -1);
    EXPECT_TRUE(flag);
}

TEST_F(DkoFace3DTest, SelectionByNameAndSlot) {
    // Slots 22 (eyeBlinkLeft) and 51 (eyeWideRight) are components 0 and 9.
    ASSERT_EQ(dko_dl_set_blendshapenames_enum(H(), {22, 51}), 0);
    const cv::Mat& masked = Fitter().blenshape_profile_masked;
    ASSERT_EQ(masked.cols, 46);
    // Selection blanks the columns of components that were not chosen and keeps the matrix at 46
    // columns, so component numbers stay valid. A column with a non-zero entry is a selected one.
    for (int k = 0; k < 46; ++k) EXPECT_EQ(cv::countNonZero(masked.col(k)) > 0, k == 0 || k == 9) << k;
    // Unknown names select nothing, which is every column again.
    ASSERT_EQ(dko_dl_set_blendshapenames_str(H(), {"noSuchShape"}), 0);
    EXPECT_GT(cv::countNonZero(Fitter().blenshape_profile_masked.col(21)), 0);
    // An unknown name next to a known one is dropped. The fallback to every column applies only
    // when nothing matched, so column 21, the jaw, survives and column 0 is blanked.
    ASSERT_EQ(dko_dl_set_blendshapenames_str(H(), {"jawOpen", "nope"}), 0);
    EXPECT_GT(cv::countNonZero(Fitter().blenshape_profile_masked.col(21)), 0);
    EXPECT_EQ(cv::countNonZero(Fitter().blenshape_profile_masked.col(0)), 0);
}

// Each input the fit cannot use returns −1 before any state changes.
TEST_F(DkoFace3DTest, RefusedInputsLeaveRecordAndStateUntouched) {
    const std::vector<cv::Point2f> good = ProjectBundleLandmarks(BundleHeadPose(0.f, 0.f), camera_);
    std::vector<cv::Point2f> nan_point = good, coincident = good;
    // One bad coordinate among 68 good points is enough for refusal.
    nan_point[40].y = std::numeric_limits<float>::quiet_NaN();
    // With these five landmarks on a single point they have no spread, so no scale or rotation can
    // be worked out from them.
    for (int n : {36, 45, 30, 48, 54}) coincident[size_t(n)] = cv::Point2f(600.f, 300.f);
    struct Case {
        const char* name;
        std::vector<cv::Point2f> points;
        float fov;
        Overrides overrides;
        bool postprocess;
    };
    // Each row spoils one input and keeps the others valid, so its -1 has a single cause. In the
    // last row points and override are both usable alone, but post-processing cannot work from 68
    // points.
    const Case cases[] = {
        {"70 points", std::vector<cv::Point2f>(70, cv::Point2f(5, 5)), 60.f, {}, false},
        {"a NaN point", nan_point, 60.f, {}, false},
        {"fov 0", good, 0.f, {}, false},
        {"fov 180", good, 180.f, {}, false},
        {"coincident alignment landmarks", coincident, 60.f, {}, false},
        {"68 points to the post-processing", good, 60.f, {{19, 0.5f}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every refused call gets a newly filled record, and the comparison with a second one
        // filled the same way catches any write.
        auto record = nimbo_test::FilledFaceRecord(0x5a);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dko_dl_face3D_mesh_fitting_V3(H(), c.points, 1280, 720, c.fov, 3, *record,
                                                VQFace3DExpressionLevelNormal, 1, c.overrides, c.postprocess),
                  -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[VQ3DMM] dko_dl_face3D_mesh_fitting_V3"),
                  std::string::npos);
        EXPECT_TRUE(nimbo_test::SameFaceRecord(*record, *nimbo_test::FilledFaceRecord(0x5a)));
        // No fit has succeeded on this handle yet, so a single entry in the history would mean
        // that a refused frame had been recorded.
        EXPECT_TRUE(Fitter().points_stable->pointsHistory.empty());
        EXPECT_EQ(Fitter().expression_level, 1);
    }
}

// A careless caller's fits — camera values beyond any real camera, override
// weights that are not finite — give -1, never a record with NaN or
// infinity, and leave the face and the handle's calibration as they were:
// the face's later ordinary fits equal those of a face that never saw them
// (on another handle, since the calibration is the handle's). The override
// fits run and are refused for their record.
TEST_F(DkoFace3DTest, CarelessFitsNeverSpoilTheFace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The log member is the text expected on stderr. Rows with a bad camera keep the default, and
    // rows with a bad override name the other message.
    struct Call {
        int width, height;
        float fov;
        Overrides overrides;
        const char* log = "no camera for";
    };
    const char* const refused = "the fit is not finite";
    // The focal length is half the rows divided by the tangent of half the field of view. For 720
    // rows and 0.002 degrees that is 360 / tan(0.001°), about 20.6 million pixels and above 2^24 =
    // 16,777,216. The width (1 << 24) + 1 is the first whole number a float cannot represent.
    const Call careless[] = {
        {INT_MAX, 720, 60.f, {}},
        {1280, INT_MAX, 60.f, {}},
        {1280, 720, 1e-30f, {}},
        {(1 << 24) + 1, 720, 60.f, {}},
        {1280, 720, 0.002f, {}},  // a focal length past 2^24 pixels
        {0, 720, 60.f, {}},
        {-1280, 720, 60.f, {}},
        {INT_MIN, 720, 60.f, {}},
        {1280, 0, 60.f, {}},
        {1280, -720, 60.f, {}},
        {1280, 1, 60.f, {}},  // one row: a focal length of 0
        {1280, 720, 60.f, {{19, nan}}, refused},
        {1280, 720, 60.f, {{33, 0.5f}, {1, -inf}}, refused},
    };
    const std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(3.f, 12.f), camera_);
    // The handle is a parameter so that the same call can run on both handles. Level 2 makes it a
    // full fit, which would consume a pending calibration.
    const auto fit = [&](void*& handle, const Call& call, vq_face_shape_3d& record) {
        return dko_dl_face3D_mesh_fitting_V3(handle, points, call.width, call.height, call.fov, 4, record,
                                             VQFace3DExpressionLevel(2), 1, call.overrides, false);
    };
    const Call ordinary{1280, 720, 60.f, {}};
    Face3DHandle clean(bundle_.path);
    auto expected = std::make_unique<vq_face_shape_3d>();
    // Both handles get the same start: one ordinary fit and a calibration request left open. A
    // refused fit that used up the request would show in the loop below.
    for (void** handle : {&H(), &clean.get()}) {
        ASSERT_EQ(fit(*handle, ordinary, *out_), 0);
        ASSERT_EQ(dko_dl_face3d_calibrate_face(*handle), 0);
    }
    for (const Call& call : careless) {
        SCOPED_TRACE(testing::Message() << call.width << " x " << call.height << ", fov " << call.fov << ", "
                                        << call.overrides.size() << " overrides");
        auto record = nimbo_test::FilledFaceRecord(0x5a);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fit(H(), call, *record), -1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[VQ3DMM] dko_dl_face3D_mesh_fitting_V3"), std::string::npos) << log;
        EXPECT_NE(log.find(call.log), std::string::npos) << log;
        EXPECT_TRUE(nimbo_test::SameFaceRecord(*record, *nimbo_test::FilledFaceRecord(0x5a)));
        EXPECT_TRUE(Fitter().calibrate_requested);  // still pending
    }
    // The first of these frames takes the pending calibration, and the later ones run with that
    // reference and a growing history. Comparing three frames therefore exposes damage that a
    // single frame might hide.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(fit(H(), ordinary, *out_), 0);
        ASSERT_EQ(fit(clean.get(), ordinary, *expected), 0);
        EXPECT_TRUE(nimbo_test::SameFaceRecord(*out_, *expected));
        for (float v : out_->pose) EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(std::isfinite(out_->fit_confidence));
    }
    EXPECT_FALSE(Fitter().calibrate_requested);
    EXPECT_EQ(Fitter().calibration_weight, 1.f);

    // The smallest field of view a 720-row frame admits, and the fewest rows.
    EXPECT_EQ(fit(H(), Call{1280, 720, 0.0025f, {}, ""}, *out_), 0);
    EXPECT_EQ(fit(H(), Call{1280, 2, 60.f, {}, ""}, *out_), 0);
}

TEST(DkoFace3DKindTest, HandleOfAnotherKindIsRefusedWithTheAssertionText) {
    FaceAlgorithm unloaded;  // not a V3 handle
    // A handle is simply the address of a FaceAlgorithm, so its kind can be told only by the
    // version flag inside it. This object lives on the stack and must not be passed to destroy.
    void* handle = &unloaded;
    auto record = nimbo_test::FilledFaceRecord(0x11);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dko_dl_face3D_mesh_fitting_V3(handle, ProjectBundleLandmarks(BundleHeadPose(0.f, 0.f)), 1280, 720, 60.f, 0,
                                            *record, VQFace3DExpressionLevelNormal, 1, {}, false),
              -1);
    EXPECT_EQ(dko_dl_face3D_deep_pose(handle, std::vector<cv::Point2f>(94), cv::Mat(720, 1280, CV_8UC4), 60.f, 0,
                                      *record, 1),
              -1);
    const std::string log = testing::internal::GetCapturedStderr();
    // The log names the function that refused, then the source and the condition that failed. The
    // final line break is part of the match, so the condition has to end its line.
    EXPECT_NE(log.find("[VQ3DMM] dko_dl_face3D_mesh_fitting_V3 [3DFaceLib/dko_face3D - "), std::string::npos) << log;
    EXPECT_NE(log.find("face_algo_handle->version_V3 == true\n"), std::string::npos) << log;
    EXPECT_TRUE(nimbo_test::SameFaceRecord(*record, *nimbo_test::FilledFaceRecord(0x11)));
    bool flag = true;
    EXPECT_EQ(dko_dl_face3D_express_detect(handle, flag, BlendshapeExpressionKiss), -1);  // no fitted weights
    EXPECT_EQ(dko_dl_set_blendshapenames_enum(handle, {22}), -1);  // no model to select in
}

TEST(DkoFace3DCreateTest, BundleWithoutMeanFailsWithoutThrowing) {
    nimbo_test::ScratchDir dir;
    nimbo_test::BundleWriterOptions options;
    options.omit.insert("V3/mean.bin");
    const nimbo_test::WrittenBundle bundle = nimbo_test::WriteV3Bundle(dir.Path(), options);
    std::string path = bundle.path;
    path.pop_back();  // the trailing '/' is added by create
    // A non-null start value shows that a failed create sets the handle to null itself, so callers
    // can test it afterwards.
    void* handle = reinterpret_cast<void*>(0x1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dko_dl_face3D_create_V3(path.c_str(), handle), -1);
    // The text is discarded, but both getters must be called, because gtest allows only one active
    // capture for each stream.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(dko_dl_face3D_create_V3(nullptr, handle), -1);
}

// The network-assisted fit, reached with overrides.
TEST_F(DkoFace3DTest, NetworkAssistedFitIgnoresUnmappedSlotsAndKeepsTheMeanMesh) {
    // Looks for an output slot that has no column in the model. The assertion after the loop stops
    // the test if each of the 52 slots is mapped.
    int unmapped = -1;
    for (int s = 0; s < 52 && unmapped < 0; ++s)
        if (!Fitter().slot_to_column.count(s)) unmapped = s;
    ASSERT_GE(unmapped, 0);
    const std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(0.f, 8.f), camera_);
    // A zero override still makes the list non-empty, so the baseline takes the same
    // network-assisted path as the 0.9 fit and differs from it in the value alone.
    ASSERT_EQ(Fit(points, 1, 1, {{unmapped, 0.f}}), 0);
    const std::vector<float> weights = Fitter().expression_weights;
    const std::vector<cv::Point3f> landmarks = Fitter().landmark_points;
    for (int v : {0, 700, 2458})
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out_->mesh[v][k], bundle_.mean.at<float>(3 * v + k), 1e-4f);
    dko_dl_face3d_reset_face(H());
    ASSERT_EQ(Fit(points, 1, 1, {{unmapped, 0.9f}}), 0);
    // The unmapped value must not reach the solver, so weights and landmarks are equal bit for
    // bit. It appears only in the record, in its own slot.
    EXPECT_EQ(Fitter().expression_weights, weights);
    EXPECT_EQ(Fitter().landmark_points, landmarks);
    EXPECT_EQ(out_->blendshape_weights[unmapped], 0.9f);
}

TEST_F(DkoFace3DTest, FacesFittedAlternatelyEqualEachFaceAlone) {
    // The two faces turn in opposite directions and use different overrides, so state leaking from
    // one to the other would change the results.
    const std::vector<cv::Point2f> a = ProjectBundleLandmarks(BundleHeadPose(2.f, 6.f), camera_);
    const std::vector<cv::Point2f> b = ProjectBundleLandmarks(BundleHeadPose(-3.f, -9.f), camera_);
    const Overrides jaw = {{19, 0.6f}}, smile = {{33, 0.8f}, {1, 0.4f}};
    std::vector<std::unique_ptr<vq_face_shape_3d>> together;
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(Fit(a, 1, 1, jaw, false, 1), 0);
        together.push_back(std::make_unique<vq_face_shape_3d>(*out_));
        ASSERT_EQ(Fit(b, 1, 1, smile, false, 2), 0);
        together.push_back(std::make_unique<vq_face_shape_3d>(*out_));
    }
    // Each face is repeated on a handle of its own, under the same id as before.
    Face3DHandle alone_a(bundle_.path), alone_b(bundle_.path);
    auto record = std::make_unique<vq_face_shape_3d>();
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(dko_dl_face3D_mesh_fitting_V3(alone_a.get(), a, 1280, 720, 60.f, 1, *record,
                                                VQFace3DExpressionLevelNormal, 1, jaw, false),
                  0);
        // The shared run stored its records as a0, b0, a1, b1, so face a is at 2 * frame and face
        // b one further. Frame 1 matters most, since it builds on the state kept from frame 0.
        EXPECT_TRUE(nimbo_test::SameFaceRecord(*record, *together[size_t(2 * frame)])) << frame;
        ASSERT_EQ(dko_dl_face3D_mesh_fitting_V3(alone_b.get(), b, 1280, 720, 60.f, 2, *record,
                                                VQFace3DExpressionLevelNormal, 1, smile, false),
                  0);
        EXPECT_TRUE(nimbo_test::SameFaceRecord(*record, *together[size_t(2 * frame + 1)])) << frame;
    }
}

TEST(FaceAlgorithmLayoutTest, LandmarkLayoutsAndEyeHelpers) {
    FaceAlgorithm f;
    std::vector<cv::Point2f> numbered(106);
    // Point i has the coordinates (i, -i), so each converted point reveals which input it came
    // from: output 37 is taken from input 72.
    for (int i = 0; i < 106; ++i) numbered[size_t(i)] = cv::Point2f(float(i), float(-i));
    const std::vector<cv::Point2f> p68 = f.ConvertFacePts68(numbered);
    ASSERT_EQ(p68.size(), 68u);
    EXPECT_EQ(p68[37], cv::Point2f(72.f, -72.f));
    numbered.resize(70);
    EXPECT_TRUE(f.ConvertFacePts68(numbered).empty());
    // Growing the vector from 70 to 83 appends 13 points at the origin. The conversion looks at
    // the count and passes the values on unchanged.
    numbered.resize(83);
    EXPECT_EQ(f.ConvertFacePts83(numbered), numbered);  // 83 points pass through
    EXPECT_EQ(f.last_points83, numbered);
    EXPECT_TRUE(f.getSubSetPoints({cv::Point3f(1, 2, 3)}, cv::Mat::eye(4, 4, CV_32F)).empty());

    // Coincident lid points close the eye; open lids a reference apart do not.
    std::vector<cv::Point2f> lids = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 4}, {2, 0}, {2, 4}};
    float first = 0.f, second = 0.f;
    // The first eye's four points coincide, so its gap is 0 and the blink 1. In the second eye
    // points 4 and 5, like 6 and 7, are 4 apart, which equals its reference of 4, so the blink is
    // 0.
    FaceAlgorithm::CalcEyeBlinkFromPts(lids, {0, 1, 2, 3}, {4, 6, 5, 7}, 1.f, 4.f, first, second);
    EXPECT_EQ(first, 1.f);
    EXPECT_EQ(second, 0.f);
}

}  // namespace
