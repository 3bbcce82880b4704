#include "face_alignment/shape_fitting.h"

#include <cmath>

#include <gtest/gtest.h>

#include "face_alignment/pose_model_data.h"
#include "support/pose_model_fixture.h"

namespace {

using nimbo_test::MakeSyntheticPoseModel;
using nimbo_test::PoseVector;
using nimbo_test::ProjectWeakPerspective;
using nimbo_test::ScopedPoseModel;
using nimbo_test::SyntheticCoefficients;
using nimbo_test::SyntheticLayout82;

// Landmarks of the loaded model seen with a pose and coefficients.
std::vector<cv::Point2f> Landmarks(const Eigen::VectorXf& pose, const Eigen::VectorXf& c) {
    return ProjectWeakPerspective(SyntheticLayout82(GetPoseModelData(), c), pose);
}

void ExpectPoseNear(const Eigen::VectorXf& pose, const Eigen::VectorXf& truth, float scale_tol, float angle_tol,
                    float pixel_tol) {
    EXPECT_NEAR(pose[0], truth[0], scale_tol * truth[0]) << pose.transpose();
    EXPECT_LT((pose.segment<3>(1) - truth.segment<3>(1)).norm(), angle_tol) << pose.transpose();
    EXPECT_NEAR(pose[4], truth[4], pixel_tol) << pose.transpose();
    EXPECT_NEAR(pose[5], truth[5], pixel_tol) << pose.transpose();
}

class ShapeFitting : public nimbo_test::SyntheticPoseModelTest {
protected:
    const Eigen::VectorXf truth_pose_ = PoseVector(110.0f, 0.12f, -0.2f, 0.05f, 320.0f, 240.0f);
};

// Started near the truth, three steps land on it; the prior pulls the
// coefficients towards 0 (its weight reaches about 20% of the data's for the
// smallest sigma here).
TEST_F(ShapeFitting, RecoversPoseAndCoefficientsNearTheTruth) {
    const Eigen::VectorXf c = SyntheticCoefficients(GetPoseModelData(), 0.8f);
    PoseFittingModel record(GetPoseModelData());
    record.pose = truth_pose_ + PoseVector(2.0f, 0.03f, -0.03f, 0.02f, 3.0f, -2.0f);
    record.coefficients = 2.0f * c + Eigen::VectorXf::Constant(20, 0.2f);  // halved by the fit
    Eigen::VectorXf pose, coefficients;
    FitShape(record, pose, coefficients, Landmarks(truth_pose_, c));
    ExpectPoseNear(pose, truth_pose_, 0.005f, 0.01f, 0.5f);
    EXPECT_LT((coefficients - c).cwiseAbs().maxCoeff(), 0.08f) << coefficients.transpose();
    EXPECT_EQ(pose, record.pose);
    EXPECT_EQ(coefficients, record.coefficients);
}

// A fresh record starts from the bounding box with the identity rotation and
// gets close in three steps; the prior weights use that start scale.
TEST_F(ShapeFitting, FreshRecordStartsFromTheBoundingBox) {
    const PoseModelData& model = GetPoseModelData();
    const Eigen::VectorXf c = SyntheticCoefficients(model, 0.5f);
    const std::vector<cv::Point2f> landmarks = Landmarks(truth_pose_, c);
    Eigen::VectorXf target;
    ASSERT_EQ(GatherLandmarks(landmarks, target, false), 0);
    const float box_scale =
        0.5f * ((target.head(60).maxCoeff() - target.head(60).minCoeff()) / model.landmark_box_width +
                (target.tail(60).maxCoeff() - target.tail(60).minCoeff()) / model.landmark_box_height);

    PoseFittingModel record(model);
    Eigen::VectorXf pose, coefficients;
    FitShape(record, pose, coefficients, landmarks);
    ExpectPoseNear(pose, truth_pose_, 0.02f, 0.05f, 3.0f);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FLOAT_EQ(record.prior_weights[6 + i], 0.1f * box_scale / (model.shape_sigma[i] * model.shape_sigma[i]));
    }
    EXPECT_TRUE(record.prior_weights.head(6).isZero());
}

// The float nearest 1e-4 lies below the double 1e-4: that stored scale
// restarts from the bounding box; the next float up keeps the stored pose,
// which the prior weights (made with the start scale) show.
TEST_F(ShapeFitting, StoredScaleThreshold) {
    const std::vector<cv::Point2f> landmarks = Landmarks(truth_pose_, Eigen::VectorXf::Zero(20));
    ASSERT_LT(static_cast<double>(1e-4f), 1e-4);
    const float sigma0 = GetPoseModelData().shape_sigma[0];
    for (const float stored : {1e-4f, std::nextafter(1e-4f, 1.0f)}) {
        PoseFittingModel record(GetPoseModelData());
        record.pose = PoseVector(stored, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        Eigen::VectorXf pose, coefficients;
        FitShape(record, pose, coefficients, landmarks);
        const float start_scale = record.prior_weights[6] * sigma0 * sigma0 / 0.1f;
        if (stored == 1e-4f) {
            EXPECT_NEAR(start_scale, truth_pose_[0], 0.1f * truth_pose_[0]);
        } else {
            EXPECT_FLOAT_EQ(start_scale, stored);
        }
    }
}

// Exactly three steps, from half the stored coefficients.
TEST_F(ShapeFitting, ThreeStepsOfTheSharedStep) {
    const PoseModelData& model = GetPoseModelData();
    const Eigen::VectorXf c = SyntheticCoefficients(model, 0.6f);
    const std::vector<cv::Point2f> landmarks = Landmarks(truth_pose_, c);
    PoseFittingModel record(model);
    record.pose = truth_pose_ + PoseVector(5.0f, 0.1f, 0.1f, -0.1f, 8.0f, 8.0f);
    record.coefficients = c;
    PoseFittingModel manual = record;
    Eigen::VectorXf pose, coefficients;
    FitShape(record, pose, coefficients, landmarks);

    Eigen::VectorXf target;
    GatherLandmarks(landmarks, target, false);
    manual.coefficients *= 0.5f;
    SetPriorWeights(manual);
    for (int step = 0; step < 3; ++step) {
        ASSERT_EQ(RunFitStep(target, model.landmark_mean, model.landmark_basis, Eigen::VectorXf::Ones(120),
                             manual.prior_weights, manual.coefficients, manual.pose),
                  0);
    }
    EXPECT_EQ(pose, manual.pose);
    EXPECT_EQ(coefficients, manual.coefficients);
}

// Without shape coefficients only the pose moves.
TEST(ShapeFittingNoCoefficients, FitsThePoseOnly) {
    PoseModelData model = MakeSyntheticPoseModel(0);
    ScopedPoseModel scoped(std::move(model), false);
    const Eigen::VectorXf truth = PoseVector(90.0f, -0.1f, 0.15f, 0.2f, 200.0f, 260.0f);
    PoseFittingModel record(GetPoseModelData());
    Eigen::VectorXf pose, coefficients;
    FitShape(record, pose, coefficients, Landmarks(truth, Eigen::VectorXf()));
    EXPECT_EQ(coefficients.size(), 0);
    EXPECT_EQ(record.prior_weights.size(), 6);
    ExpectPoseNear(pose, truth, 0.02f, 0.05f, 3.0f);
}

TEST(ShapeFittingHelpers, JacobianMatchesFiniteDifferences) {
    const PoseModelData model = MakeSyntheticPoseModel(16);
    const Eigen::VectorXf pose = PoseVector(80.0f, 0.2f, -0.3f, 0.1f, 100.0f, 120.0f);
    const Eigen::VectorXf c = Eigen::VectorXf::LinSpaced(16, -0.5f, 0.5f);
    Eigen::MatrixXf j, jtw;
    ComputeFitJacobian(c, pose, model.landmark_mean, model.landmark_basis, j, Eigen::VectorXf::Ones(120), jtw);
    ASSERT_EQ(j.rows(), 120);
    ASSERT_EQ(j.cols(), 22);
    EXPECT_EQ(jtw, j.transpose());
    Eigen::VectorXf base;
    ASSERT_EQ(ProjectLandmarks(model.landmark_mean, model.landmark_basis, c, pose, base), 0);
    const float h = 1e-3f;
    for (int col = 0; col < 22; ++col) {
        Eigen::VectorXf step = Eigen::VectorXf::Zero(22);
        step[col] = h;
        Eigen::VectorXf moved_pose = pose, moved_c = c, projected;
        ApplyFitUpdate(step, moved_c, moved_pose);
        ASSERT_EQ(ProjectLandmarks(model.landmark_mean, model.landmark_basis, moved_c, moved_pose, projected), 0);
        const Eigen::VectorXf numeric = (projected - base) / h;
        EXPECT_LT((numeric - j.col(col)).cwiseAbs().maxCoeff(), 0.05f * (1.0f + j.col(col).cwiseAbs().maxCoeff()))
            << "column " << col;
    }

    // Weights scale the rows of JtW; a weight vector summing to its size but
    // not all ones is not taken for the identity.
    Eigen::VectorXf weights = Eigen::VectorXf::Ones(120);
    weights[0] = 0.5f;
    weights[1] = 1.5f;
    ComputeFitJacobian(c, pose, model.landmark_mean, model.landmark_basis, j, weights, jtw);
    EXPECT_EQ(jtw.col(0), 0.5f * j.row(0).transpose());
    EXPECT_EQ(jtw.col(1), 1.5f * j.row(1).transpose());
    EXPECT_EQ(jtw.col(2), j.row(2).transpose());
}

// A step that cannot be solved, or comes out NaN, leaves everything as it was.
TEST(ShapeFittingHelpers, UnsolvableStepChangesNothing) {
    const PoseModelData model = MakeSyntheticPoseModel(16);
    Eigen::VectorXf pose = PoseVector(80.0f, 0.2f, -0.3f, 0.1f, 100.0f, 120.0f);
    Eigen::VectorXf c = Eigen::VectorXf::Zero(16);
    const Eigen::VectorXf prior = Eigen::VectorXf::Zero(22);
    const Eigen::VectorXf pose_before = pose;
    // All weights 0: the normal matrix is 0, not positive definite.
    EXPECT_EQ(RunFitStep(Eigen::VectorXf::Zero(120), model.landmark_mean, model.landmark_basis,
                         Eigen::VectorXf::Zero(120), prior, c, pose),
              -1);
    Eigen::VectorXf nan_target = Eigen::VectorXf::Zero(120);
    nan_target[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(
        RunFitStep(nan_target, model.landmark_mean, model.landmark_basis, Eigen::VectorXf::Ones(120), prior, c, pose),
        -1);
    EXPECT_EQ(pose, pose_before);
    EXPECT_TRUE(c.isZero());
}

}  // namespace
