/*
 * Fits a scaled, rotated and shifted linear 3D shape model to 2D landmarks by regularised least
 * squares. FitShape gathers the target, settles the starting pose, fixes the prior weights and
 * then repeats a step a set number of times. A step linearises the projection at the current pose
 * and coefficients, solves for an increment and applies it. The record carries pose and
 * coefficients from one call to the next, so the starting point and the prior depend on what the
 * previous call left there.
 */
#include "face_alignment/shape_fitting.h"

#include <Eigen/Cholesky>

#include "face_alignment/pose_model_data.h"
#include "face_alignment/rotation_helpers.h"

namespace {

constexpr int kIterations = 3;
// A stored scale below it (as a double) is taken as no pose at all.
constexpr double kMinKeptScale = 0.0001;
constexpr float kPriorStrength = 0.1f;

// Cross-product matrix [w]x: [w]x a = w x a.
Eigen::Matrix3f CrossMatrix(const Eigen::Vector3f& w) {
    Eigen::Matrix3f m;
    m << 0.0f, -w.z(), w.y(), w.z(), 0.0f, -w.x(), -w.y(), w.x(), 0.0f;
    return m;
}

}  // namespace

void ComputeFitJacobian(const Eigen::VectorXf& coefficients, const Eigen::VectorXf& pose, const Eigen::VectorXf& mean,
                        const Eigen::MatrixXf& basis, Eigen::MatrixXf& jacobian, const Eigen::VectorXf& weights,
                        Eigen::MatrixXf& jacobian_t_weighted) {
    const Eigen::Index n = basis.rows() / 3;
    const Eigen::Index k = basis.cols();
    const Eigen::Matrix3f r = RotationVectorToMatrix(pose.segment<3>(1));
    const float s = pose[0];
    const Eigen::VectorXf shape = mean + basis * coefficients;
    // The shape vector holds n x values, then n y, then n z, so a column-major n x 3 view gives
    // one point per row without copying.
    const Eigen::Map<const Eigen::MatrixXf> points(shape.data(), n, 3);

    jacobian.setZero(2 * n, 6 + k);
    for (int row = 0; row < 2; ++row) {
        const Eigen::Vector3f axis = r.row(row).transpose();
        auto rows = jacobian.middleRows(row * n, n);
        rows.col(0) = points * axis;
        // A small turn d applied before R changes axis . p by axis . (d x p) = d . (p x axis), and
        // p^T [axis]x is exactly p x axis as a row.
        rows.middleCols<3>(1) = s * (points * CrossMatrix(axis));
        // The u rows get their ones in column 4 (tx), the v rows in column 5 (ty).
        rows.col(4 + row).setOnes();
        rows.rightCols(k) =
            s * (r(row, 0) * basis.topRows(n) + r(row, 1) * basis.middleRows(n, n) + r(row, 2) * basis.bottomRows(n));
    }
    if ((weights.array() == 1.0f).all()) {
        jacobian_t_weighted = jacobian.transpose();
    } else {
        jacobian_t_weighted = (weights.asDiagonal() * jacobian).transpose();
    }
}

void ApplyFitUpdate(const Eigen::VectorXf& step, Eigen::VectorXf& coefficients, Eigen::VectorXf& pose) {
    pose[0] += step[0];
    pose[4] += step[4];
    pose[5] += step[5];
    // I + [d]x is a rotation only to first order, so it is made a true one before use. It
    // multiplies from the right because the Jacobian's rotation columns are derived for that side.
    Eigen::Matrix3f increment = Eigen::Matrix3f::Identity() + CrossMatrix(step.segment<3>(1));
    NearestRotation(increment);
    pose.segment<3>(1) = RotationMatrixToVector(RotationVectorToMatrix(pose.segment<3>(1)) * increment);
    if (step.size() > 6) {
        coefficients += step.tail(step.size() - 6);
    }
}

int RunFitStep(const Eigen::VectorXf& target, const Eigen::VectorXf& mean, const Eigen::MatrixXf& basis,
               const Eigen::VectorXf& weights, const Eigen::VectorXf& prior_weights, Eigen::VectorXf& coefficients,
               Eigen::VectorXf& pose) {
    Eigen::MatrixXf jacobian, jacobian_t_weighted;
    ComputeFitJacobian(coefficients, pose, mean, basis, jacobian, weights, jacobian_t_weighted);
    Eigen::VectorXf projected;
    // The size check guards the subtraction below, which needs vectors of equal length.
    if (ProjectLandmarks(mean, basis, coefficients, pose, projected) != 0 || projected.size() != target.size()) {
        return -1;
    }
    const Eigen::Index k = coefficients.size();
    Eigen::VectorXf gradient = jacobian_t_weighted * (target - projected);
    // The prior pulls the coefficients towards zero, that is towards the mean shape; tail(k) skips
    // the six pose entries.
    gradient.tail(k) -= prior_weights.tail(k).cwiseProduct(coefficients);
    Eigen::MatrixXf normal = jacobian_t_weighted * jacobian;
    normal.diagonal() += prior_weights;
    const Eigen::LLT<Eigen::MatrixXf, Eigen::Lower> cholesky(normal);
    if (cholesky.info() != Eigen::Success) {
        return -1;
    }
    // LLT does not notice NaN: a NaN normal matrix factorises "successfully".
    const Eigen::VectorXf step = cholesky.solve(gradient);
    if (!step.allFinite()) {
        return -1;
    }
    // Nothing before this writes to the caller's pose or coefficients, so the early returns leave
    // them intact.
    ApplyFitUpdate(step, coefficients, pose);
    return 0;
}

void StartPoseFromBox(const Eigen::VectorXf& target, Eigen::Index n, Eigen::VectorXf& pose) {
    const PoseModelData& model = GetPoseModelData();
    const Eigen::Index half = target.size() / 2;
    const auto x = target.segment(0, n);
    const auto y = target.segment(half, n);
    const float min_x = x.minCoeff(), max_x = x.maxCoeff();
    const float min_y = y.minCoeff(), max_y = y.maxCoeff();
    // The scale is the mean of the width and height ratios: a box 2 times as wide and 1.5 times as
    // tall as the model's gives 1.75. The rotation entries 1 to 3 stay as they are.
    pose[0] = 0.5f * ((max_x - min_x) / model.landmark_box_width + (max_y - min_y) / model.landmark_box_height);
    pose[4] = (max_x + min_x) / 2.0f;
    pose[5] = (max_y + min_y) / 2.0f;
}

void SetPriorWeights(PoseFittingModel& record) {
    const Eigen::VectorXf& sigma = GetPoseModelData().shape_sigma;
    record.prior_weights.setZero(6 + sigma.size());
    const float strength = kPriorStrength * record.pose[0];
    for (Eigen::Index i = 0; i < sigma.size(); ++i) {
        // With scale 2 and sigma 0.5 the weight is 0.1 * 2 / 0.25 = 0.8. A small sigma gives a
        // stiff coefficient; a sigma of 0 would divide by zero.
        record.prior_weights[6 + i] = strength / (sigma[i] * sigma[i]);
    }
}

void FitShape(PoseFittingModel& record, Eigen::VectorXf& pose_out, Eigen::VectorXf& coefficients_out,
              const std::vector<cv::Point2f>& landmarks) {
    const PoseModelData& model = GetPoseModelData();
    Eigen::VectorXf target;
    if (GatherLandmarks(landmarks, target, false) != 0) {
        return;
    }
    record.coefficients *= 0.5f;
    // The negated comparison is also true for NaN, which a plain "less than" would let through.
    if (!(static_cast<double>(record.pose[0]) >= kMinKeptScale)) {
        StartPoseFromBox(target, kPoseBaseLandmarks, record.pose);
    }
    SetPriorWeights(record);
    const Eigen::VectorXf weights = Eigen::VectorXf::Ones(target.size());
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        // A failed step leaves the state as it was, so the outputs still receive the last accepted
        // one.
        RunFitStep(target, model.landmark_mean, model.landmark_basis, weights, record.prior_weights,
                   record.coefficients, record.pose);
    }
    pose_out = record.pose;
    coefficients_out = record.coefficients;
}
