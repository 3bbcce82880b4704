// Pose solvers declared in CameraMatrix.h.

#include <cmath>
#include <stdexcept>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>

#include "3DFaceLib/ArgumentCheck.h"
#include "3DFaceLib/CameraMatrix.h"

namespace {

// Rotation and scale of the weak-perspective system solved for k (8 values).
struct WeakFit {
    Eigen::Matrix3f R;  // orthogonalised, step-5 sign fix applied
    Eigen::Matrix3f R_quat;  // U·diag(1, 1, det(U·Vᵀ))·Vᵀ
    float s = 0.f;
    // Raw offsets from the fit in image units; WeakResult divides them by s.
    float tx = 0.f;
    float ty = 0.f;
};

// A zero vector stays zero instead of turning into NaN, which would spread through the SVD in
// SolveWeak.
Eigen::Vector3f UnitOrZero(const Eigen::Vector3f& v) {
    const float n = v.norm();
    return n > 0.f ? Eigen::Vector3f(v / n) : Eigen::Vector3f::Zero();
}

// Least squares of (X, Y, Z, 1)·k = (u, v) per correspondence, each row pair
// scaled by its weights, then the nearest rotation to the two fitted rows.
WeakFit SolveWeak(const std::vector<cv::Point3f>& model, const std::vector<cv::Point2f>& image,
                  const WeightPairs* weights) {
    // Each point gives two equations for eight unknowns, hence the four points that the callers
    // ask for.
    const int n = static_cast<int>(image.size());
    Eigen::MatrixXf A = Eigen::MatrixXf::Zero(2 * n, 8);
    Eigen::VectorXf b(2 * n);
    for (int i = 0; i < n; ++i) {
        const float wx = weights ? (*weights)[i].first : 1.f;
        const float wy = weights ? (*weights)[i].second : 1.f;
        const cv::Point3f& X = model[i];
        // The even row ties k(0) … k(3) to u and the odd one k(4) … k(7) to v. A weight scales
        // both sides, so it counts squared in the error: weight 2 acts like four copies of the
        // point, and 0 removes that coordinate.
        A.block<1, 4>(2 * i, 0) << X.x * wx, X.y * wx, X.z * wx, wx;
        A.block<1, 4>(2 * i + 1, 4) << X.x * wy, X.y * wy, X.z * wy, wy;
        b(2 * i) = image[i].x * wx;
        b(2 * i + 1) = image[i].y * wy;
    }
    const Eigen::Matrix<float, 8, 1> k = A.colPivHouseholderQr().solve(b);
    const Eigen::Vector3f R1(k(0), k(1), k(2)), R2(k(4), k(5), k(6));
    WeakFit fit;
    // k(0) … k(2) and k(4) … k(6) are rotation rows times scale. Their lengths differ when the fit
    // is not exact: 1.9 and 2.1 give s = 2.
    fit.s = (R1.norm() + R2.norm()) / 2.f;
    fit.tx = k(3);
    fit.ty = k(7);
    const Eigen::Vector3f r1 = UnitOrZero(R1), r2 = UnitOrZero(R2);
    Eigen::Matrix3f R;
    R.row(0) = r1;
    R.row(1) = r2;
    // The cross product completes a right-handed frame, so while r1 and r2 are not parallel U·Vᵀ
    // already has determinant +1 and the sign fixes below change nothing.
    R.row(2) = r1.cross(r2);
    Eigen::JacobiSVD<Eigen::Matrix3f> svd(R, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3f U = svd.matrixU();
    const Eigen::Matrix3f V = svd.matrixV();
    const float d = (U * V.transpose()).determinant();
    fit.R_quat = U * Eigen::Vector3f(1.f, 1.f, d).asDiagonal() * V.transpose();
    fit.R = U * V.transpose();
    if (fit.R.determinant() < 0.f) {
        // Negating the third row of U negates the third row of the product, which turns a
        // reflection into a rotation and leaves the first two rows as they were. R_quat has to be
        // computed before this, since it uses the unchanged U.
        U.row(2) = -U.row(2);
        fit.R = U * V.transpose();
    }
    return fit;
}

std::vector<float> WeakResult(const cv::Vec3d& euler, const WeakFit& fit, float f, float cx, float cy) {
    // The model is u = s·(r·X + t) + cx, so t = (tx − cx) / s, and a perspective camera has scale
    // s at depth f / s. With tx = 700, cx = 640, s = 2 and f = 1000 this gives 30 and 500.
    return {float(euler[0]), float(euler[1]), float(euler[2]), fit.tx / fit.s - cx / fit.s,
            fit.ty / fit.s - cy / fit.s, f / fit.s};
}

cv::Matx33d ToMatx(const Eigen::Matrix3f& R) {
    cv::Matx33d m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m(r, c) = R(r, c);
    return m;
}

// pose must have room for six floats, and tvec must be CV_64F because it is read as double.
void WriteEulerAndTranslation(const cv::Mat& rvec, const cv::Mat& tvec, float* pose) {
    cv::Matx33d R;
    cv::Rodrigues(rvec, R);
    const cv::Vec3d e = rotationMatrix2EulerDegree(R);
    for (int i = 0; i < 3; ++i) {
        pose[i] = float(e[i]);
        pose[3 + i] = float(tvec.at<double>(i));
    }
}

}  // namespace

std::vector<float> solvePNPWithWeak(const std::vector<cv::Point3f>& model_points,
                                    const std::vector<cv::Point2f>& image_points, float f, float cx, float cy,
                                    int) {
    RequireArgument(image_points.size() == model_points.size(), "image_points.size() == model_points.size()");
    RequireArgument(image_points.size() >= 4, "image_points.size() >= 4");
    const WeakFit fit = SolveWeak(model_points, image_points, nullptr);
    return WeakResult(rotationMatrix2EulerDegree(ToMatx(fit.R)), fit, f, cx, cy);
}

std::vector<float> solvePNPWithWeakByQuat(const std::vector<cv::Point3f>& model_points,
                                          const std::vector<cv::Point2f>& image_points,
                                          const WeightPairs& weight_pair, float f, float cx, float cy, int) {
    RequireArgument(model_points.size() == weight_pair.size(), "model_points.size() == weight_pair.size()");
    RequireArgument(image_points.size() == model_points.size(), "image_points.size() == model_points.size()");
    RequireArgument(image_points.size() >= 4, "image_points.size() >= 4");
    const WeakFit fit = SolveWeak(model_points, image_points, &weight_pair);
    // Differs from solvePNPWithWeak in the weights, the rotation R_quat and the conversion to
    // angles; the order of the six results is the same.
    return WeakResult(rotationMatrix2EulerDegreeByQuat(ToMatx(fit.R_quat)), fit, f, cx, cy);
}

ScaledOrthoPose solveposeprojectmatrixFast(const std::vector<cv::Point2f>& image_points,
                                           const std::vector<float*>& model_points, bool flip, int, int height) {
    RequireArgument(image_points.size() >= 4, "image_points.size() >= 4");
    RequireArgument(model_points.size() >= image_points.size(), "model_points.size() >= image_points.size()");
    const int n = static_cast<int>(image_points.size());
    cv::Mat A = cv::Mat::zeros(2 * n, 8, CV_32F);
    cv::Mat b(2 * n, 1, CV_32F);
    for (int i = 0; i < n; ++i) {
        // Reads four floats per point; the fourth multiplies the offsets k(3) and k(7), so it has
        // to be 1 for them to be plain translations.
        const float* X = model_points[i];
        for (int c = 0; c < 4; ++c) {
            A.at<float>(2 * i, c) = X[c];
            A.at<float>(2 * i + 1, 4 + c) = X[c];
        }
        b.at<float>(2 * i) = image_points[i].x;
        // With flip set, y is counted from the bottom: height 480 and y 100 give 380.
        b.at<float>(2 * i + 1) = flip ? float(height) - image_points[i].y : image_points[i].y;
    }
    cv::Mat k;
    cv::solve(A, b, k, cv::DECOMP_SVD);
    const cv::Mat R1 = k.rowRange(0, 3).t(), R2 = k.rowRange(4, 7).t();
    const double n1 = cv::norm(R1), n2 = cv::norm(R2);
    const double s = (n1 + n2) / 2.0;
    cv::Mat r1 = n1 > 0.0 ? cv::Mat(R1 / n1) : cv::Mat::zeros(1, 3, CV_32F);
    cv::Mat r2 = n2 > 0.0 ? cv::Mat(R2 / n2) : cv::Mat::zeros(1, 3, CV_32F);
    cv::Mat R;
    cv::vconcat(std::vector<cv::Mat>{r1, r2, r1.cross(r2)}, R);
    cv::Mat w, u, vt;
    cv::SVDecomp(R, w, u, vt);
    cv::Mat Rp = u * vt;
    if (cv::determinant(Rp) < 0.0) {
        u.row(2) *= -1.0;
        Rp = u * vt;
    }
    ScaledOrthoPose pose;
    pose.R = Rp;
    // Divided by s, so that the fitted image point is s·(R·X + t) in its first two coordinates.
    pose.tx = double(k.at<float>(3)) / s;
    pose.ty = double(k.at<float>(7)) / s;
    pose.s = s;
    return pose;
}

void solvePNPWithFull(const std::vector<cv::Point3f>& model_points, const std::vector<cv::Point2f>& image_points,
                      const cv::Mat& K, std::vector<float>& pose) {
    const double to_rad = CV_PI / 180.0;
    // at() throws for a pose shorter than six. The angles go straight into a rotation vector as
    // the starting guess, with π added to the first: 10 degrees becomes about 3.316. The
    // refinement starts there, and pose is overwritten with its result.
    cv::Mat rvec = (cv::Mat_<double>(3, 1) << pose.at(0) * to_rad + CV_PI, pose.at(1) * to_rad, pose.at(2) * to_rad);
    cv::Mat tvec = (cv::Mat_<double>(3, 1) << pose.at(3), pose.at(4), pose.at(5));
    cv::solvePnP(model_points, image_points, K, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE);
    WriteEulerAndTranslation(rvec, tvec, pose.data());
}

void solveEPNP(const std::vector<cv::Point3f>& model_points, const std::vector<cv::Point2f>& image_points,
               const cv::Mat& K, std::vector<float>& pose) {
    cv::Mat rvec = cv::Mat::zeros(3, 1, CV_64F), tvec = cv::Mat::zeros(3, 1, CV_64F);
    cv::solvePnP(model_points, image_points, K, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_EPNP);
    pose.assign(6, 0.f);
    WriteEulerAndTranslation(rvec, tvec, pose.data());
}

cv::Mat alignPose(const std::vector<cv::Point3f>& model_points, const std::vector<cv::Point2f>& image_points,
                  const cv::Mat& K, const cv::Mat& Rt, const WeightPairs& weight_pair) {
    const size_t n = image_points.size();
    RequireArgument(model_points.size() >= n, "model_points.size() >= image_points.size()");
    RequireArgument(weight_pair.empty() || weight_pair.size() >= n, "weight_pair.empty() || weight_pair.size() >= n");
    RequireArgument(Rt.rows == 3 && Rt.cols == 4 && Rt.channels() == 1, "Rt.rows == 3 && Rt.cols == 4");
    cv::Mat Kf, Rtf;
    K.convertTo(Kf, CV_32F);
    Rt.convertTo(Rtf, CV_32F);
    const float fx = Kf.at<float>(0, 0), fy = Kf.at<float>(1, 1), cx = Kf.at<float>(0, 2), cy = Kf.at<float>(1, 2);
    Eigen::Matrix3f Kp;
    Kp << fx, 0, cx, 0, fy, cy, 0, 0, 1;
    // The zero makes p.z() 0 for the points below, so their projection skips the division by
    // depth.
    if (cx == 0.f && cy == 0.f && fx == fy) Kp(2, 2) = 0.f;  // orthographic camera
    Eigen::Matrix4f T = Eigen::Matrix4f::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) T(r, c) = Rtf.at<float>(r, c);

    Eigen::MatrixXf J(2 * n, 6);
    Eigen::VectorXf res(2 * n);
    // Damped Gauss–Newton: each round linearises the weighted reprojection error around T, solves
    // for a small motion of three angles and three shifts, and applies it.
    for (int iter = 0; iter < 20; ++iter) {
        const Eigen::Matrix<float, 3, 4> P = Kp * T.topRows<3>();
        for (size_t j = 0; j < n; ++j) {
            const float w1 = weight_pair.empty() ? 1.f : weight_pair[j].first;
            const float w2 = weight_pair.empty() ? 1.f : weight_pair[j].second;
            const Eigen::Vector4f X(model_points[j].x, model_points[j].y, model_points[j].z, 1.f);
            const Eigen::Vector3f p = P * X;
            const float px = p.z() != 0.f ? p.x() / p.z() : p.x();
            const float py = p.z() != 0.f ? p.y() / p.z() : p.y();
            res(2 * j) = w1 * (px - image_points[j].x);
            res(2 * j + 1) = w2 * (py - image_points[j].y);
            const Eigen::Vector3f c = T.topRows<3>() * X;
            const float x = c.x(), y = c.y(), z = c.z();
            Eigen::Matrix<float, 2, 3> Jp;
            Jp << fx * w1 / z, 0, -w1 * x * fx / (z * z), 0, fy * w2 / z, -w2 * y * fy / (z * z);
            Eigen::Matrix<float, 3, 6> Jc;
            // Derivative of the camera-space point c by the motion: ω × c for a small rotation ω,
            // and the identity for the shift. It assumes a motion applied after T, which is why T
            // is multiplied from the left below.
            Jc << 0, z, -y, 1, 0, 0, -z, 0, x, 0, 1, 0, y, -x, 0, 0, 0, 1;
            J.middleRows<2>(2 * j) = Jp * Jc;
        }
        // The 0.1 on the diagonal keeps H invertible when the points leave a direction
        // undetermined.
        const Eigen::Matrix<float, 6, 6> H = J.transpose() * J + 0.1f * Eigen::Matrix<float, 6, 6>::Identity();
        const Eigen::Matrix<float, 6, 1> g = -(J.transpose() * res);
        const Eigen::Matrix<float, 6, 1> delta = H.ldlt().solve(g);
        // Angles are in radians. The last tiny step is dropped, not applied.
        if (delta.head<3>().norm() < 0.001f && delta.tail<3>().norm() < 0.01f) break;
        // For small angles the product of the three axis rotations agrees to first order with the
        // ω used in Jc.
        const Eigen::Affine3f step = Eigen::Translation3f(delta(3), delta(4), delta(5)) *
                                     Eigen::AngleAxisf(delta(0), Eigen::Vector3f::UnitX()) *
                                     Eigen::AngleAxisf(delta(1), Eigen::Vector3f::UnitY()) *
                                     Eigen::AngleAxisf(delta(2), Eigen::Vector3f::UnitZ());
        T = step.matrix() * T;
    }
    // The fixed bottom row 0 0 0 1 is left out; Rt itself is not changed.
    cv::Mat out(3, 4, CV_32F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out.at<float>(r, c) = T(r, c);
    return out;
}
