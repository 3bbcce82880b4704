/*
 * Builds orthographic camera matrices and converts head rotations between matrix, quaternion and
 * Euler form. Both affine entry points share one builder that chains model pose, projection and
 * viewport. Two routes lead from a rotation matrix to degrees, one directly and one through a
 * quaternion; they assume different rotation orders and signs, so their results are not
 * interchangeable. The camera-rotation correction composes a viewing rotation with the pose and
 * reads the angles back through the direct route.
 */
#include "3DFaceLib/CameraMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include <opencv2/calib3d.hpp>

#include "3DFaceLib/VQFace3DMatrix.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;

double FoldPitch(double pitch) {
    // Removes a half turn: 170 becomes -10 and -100 becomes 80. One shift is enough because atan2
    // stays within ±180 degrees.
    if (pitch < -90.0) return pitch + 180.0;
    if (pitch > 90.0) return pitch - 180.0;
    return pitch;
}

// V·O·M of the orthographic camera; half sizes as the caller rounded them.
cv::Mat AffineCamera(const FacePoseParameters& p, float half_w, float half_h) {
    if (p.camera_type != CameraType::Orthographic)
        throw std::runtime_error("get_projection() for CameraType::Perspective is not implemented yet.");
    const float x = p.rotation[0], y = p.rotation[1], z = p.rotation[2], w = p.rotation[3];
    // The stored quaternion is used as it stands, without normalising.
    const cv::Mat M = (cv::Mat_<float>(4, 4) << 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                       p.t_x, 2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), p.t_y,
                       2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0.f, 0.f, 0.f, 0.f, 1.f);
    cv::Mat O = cv::Mat::zeros(4, 4, CV_32F);
    // Maps left…right and bottom…top onto -1…1, so neither pair may coincide; the default
    // parameters, all zero, do not describe a usable camera.
    O.at<float>(0, 0) = 2.f / (p.right - p.left);
    O.at<float>(1, 1) = 2.f / (p.top - p.bottom);
    O.at<float>(2, 2) = -1.f;
    O.at<float>(0, 3) = -(p.right + p.left) / (p.right - p.left);
    O.at<float>(1, 3) = -(p.top + p.bottom) / (p.top - p.bottom);
    O.at<float>(3, 3) = 1.f;
    // Viewport with y flipped: for a height of 480, projected y = 1 lands on row 0 and y = -1 on
    // row 480.
    const cv::Mat V = (cv::Mat_<float>(4, 4) << half_w, 0, 0, half_w, 0, -half_h, 0, half_h, 0, 0, 1, 0, 0, 0, 0, 1);
    cv::Mat result = cv::Mat(V * O * M).rowRange(0, 3).clone();
    // Depth is dropped and the row becomes (0, 0, 0, 1), so a point with w = 1 maps directly to
    // (u, v, 1).
    result.row(2).setTo(0.f);
    result.at<float>(2, 3) = 1.f;
    return result;
}

}  // namespace

cv::Mat get_3x4_affine_camera_matrix(FacePoseParameters params, int width, int height) {
    // Dividing by a float keeps the half of odd sizes: 641 gives 320.5, where integer division
    // would give 320.
    return AffineCamera(params, width / 2.f, height / 2.f);
}

cv::Mat get_3x4_affine_camera_matrixFast(FacePoseParameters params, int width, int height) {
    return AffineCamera(params, float(width / 2.0), float(height / 2.0));
}

cv::Vec3d rotationMatrix2EulerDegree(const cv::Matx33d& R) {
    const double pitch = std::atan2(R(2, 1), R(2, 2));
    // The root is the size of cos(yaw), so yaw stays within ±90 degrees.
    const double yaw = std::atan2(-R(2, 0), std::sqrt(R(2, 1) * R(2, 1) + R(2, 2) * R(2, 2)));
    const double roll = std::atan2(R(1, 0), R(0, 0));
    const float p = float(pitch * kRadToDeg), y = float(yaw * kRadToDeg), r = float(roll * kRadToDeg);
    return cv::Vec3d(FoldPitch(p), y, r);
}

cv::Vec3d rotationMatrix2EulerDegreeByQuat(const cv::Matx33d& R) {
    const double trace = R(0, 0) + R(1, 1) + R(2, 2);
    // The largest of the diagonal entries and the trace picks the largest quaternion component to
    // build from. For a half turn about x, diag(1, -1, -1), the trace formula would yield four
    // zeros; choosing entry 0 yields (4, 0, 0, 0).
    const double cand[4] = {R(0, 0), R(1, 1), R(2, 2), trace};
    int best = 0;
    double best_value = -3.4028234663852886e38;
    for (int i = 0; i < 4; ++i) {
        if (cand[i] > best_value) {
            best_value = cand[i];
            best = i;
        }
    }
    float q[4];  // x, y, z, w
    if (best == 3) {
        q[0] = float(R(2, 1) - R(1, 2));
        q[1] = float(R(0, 2) - R(2, 0));
        q[2] = float(R(1, 0) - R(0, 1));
        q[3] = float(trace + 1.0);
    } else {
        const int i = best, j = (i + 1) % 3, k = (j + 1) % 3;
        q[i] = float(2.0 * R(i, i) + 1.0 - trace);
        q[j] = float(R(j, i) + R(i, j));
        q[k] = float(R(k, i) + R(i, k));
        q[3] = float(R(k, j) - R(j, k));
    }
    float sum = 0.f;
    for (float v : q) sum += v * v;
    const float norm = std::sqrt(sum);
    // The values so far are the quaternion times four times its chosen component; normalising
    // removes that factor, turning (4, 0, 0, 0) into (1, 0, 0, 0).
    for (float& v : q) v /= norm;
    const double qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    const double pitch = std::atan2(2.0 * (qw * qx - qy * qz), qw * qw - qx * qx - qy * qy + qz * qz) * kRadToDeg;
    // Rounding may carry the sine just past ±1 near a quarter turn of yaw.
    const double sin_yaw = std::clamp(2.0 * (qx * qz + qw * qy), -1.0, 1.0);
    const double yaw = -std::asin(sin_yaw) * kRadToDeg;
    const double roll = -std::atan2(2.0 * (qz * qw - qx * qy), qx * qx + qw * qw - qy * qy - qz * qz) * kRadToDeg;
    const cv::Vec3d result(FoldPitch(pitch), yaw, roll);
    // NaN in the input or a zero norm ends up here, so callers see a zero pose that looks like a
    // frontal one.
    if (std::isnan(result[0]) || std::isnan(result[1]) || std::isnan(result[2])) {
        std::cout << -qw << std::endl;
        std::cout << cv::Mat(R) << std::endl;
        return cv::Vec3d(0, 0, 0);
    }
    return result;
}

// The product is written out in full; applied to a column vector, the third angle acts first and
// the first angle last.
cv::Matx33d eulerRadian2RotationMatrix(const cv::Vec3d& angles) {
    const double ca = std::cos(angles[0]), sa = std::sin(angles[0]);
    const double cb = std::cos(angles[1]), sb = std::sin(angles[1]);
    const double cc = std::cos(angles[2]), sc = std::sin(angles[2]);
    return cv::Matx33d(cb * cc, -cb * sc, sb,                                      //
                       sa * sb * cc + ca * sc, ca * cc - sa * sb * sc, -sa * cb,  //
                       sa * sc - ca * sb * cc, ca * sb * sc + sa * cc, ca * cb);
}

std::vector<float> correctEulerWithCameraRotation(const std::vector<float>& pose) {
    const float tx = pose.at(3), ty = pose.at(4), tz = pose.at(5);
    const double a = std::atan2(ty, std::sqrt(tx * tx + tz * tz));
    const double b = std::atan2(tx, std::sqrt(ty * ty + tz * tz));
    // Turns the ray to the head toward the z axis: for translation (1, 0, 1), b is 45 degrees and
    // Rc maps it to (0, 0, 1.414). With tx and ty zero, Rc is the identity.
    const cv::Matx33d Rc = eulerRadian2RotationMatrix(cv::Vec3d(a, -b, 0.0));
    const double to_rad = CV_PI / 180.0;
    const cv::Vec3d rvec(pose[0] * to_rad, pose[1] * to_rad, pose[2] * to_rad);
    cv::Matx33d P;
    cv::Rodrigues(rvec, P);
    const cv::Vec3d e = rotationMatrix2EulerDegree(Rc * P);
    std::vector<float> out = pose;
    for (int i = 0; i < 3; ++i) out[i] = float(e[i]);
    return out;
}

void poseParams2TransformMatrix(const std::vector<float>& pose, cv::Mat& out) {
    const cv::Mat m = VQFace3D_mat4FromPose(pose);
    // The helper's matrix is transposed to get the translation into the last column; the first
    // three rows are then cloned, so `out` owns compact 3 x 4 storage.
    out = cv::Mat(m.t()).rowRange(0, 3).clone();
}
