/*
 * Converts rotations between matrices, unit quaternions, rotation vectors and Euler angles, and
 * pulls a matrix back to the nearest rotation. Both conversions that start from a matrix go
 * through QuaternionOf, whose w >= 0 keeps the angle within [0, pi]. The functions hold no state,
 * and apart from NearestRotation they expect input that already is a rotation or a unit
 * quaternion.
 */
#include "face_alignment/rotation_helpers.h"

#include <algorithm>
#include <cmath>

#include <Eigen/LU>
#include <Eigen/SVD>

namespace {

// Below this 1 + trace the (w, x, y, z) = (sqrt(1 + trace) / 2, ...) form
// divides by a w near 0.
constexpr float kMinTracePlusOne = 1e-6f;
constexpr double kMinRotationNorm = 1e-5;

struct Quaternion {
    float w, x, y, z;
};

// Unit quaternion of a rotation with w >= 0: the trace form while 1 + trace is
// clear of 0, else the form of the largest diagonal entry.
Quaternion QuaternionOf(const Eigen::Matrix3f& r) {
    const float trace_plus_one = 1.0f + r(0, 0) + r(1, 1) + r(2, 2);
    if (trace_plus_one > kMinTracePlusOne) {
        // For a rotation 1 + trace equals 4 w^2, and each antisymmetric difference, such as r(2,
        // 1) - r(1, 2), equals 4 w times one component.
        const float w = 0.5f * std::sqrt(trace_plus_one);
        const double f = 1.0 / (4.0 * static_cast<double>(w));
        return {w, static_cast<float>((r(2, 1) - r(1, 2)) * f), static_cast<float>((r(0, 2) - r(2, 0)) * f),
                static_cast<float>((r(1, 0) - r(0, 1)) * f)};
    }
    Quaternion q{};
    if (r(0, 0) >= r(1, 1) && r(0, 0) >= r(2, 2)) {
        // With the trace near -1 the largest diagonal entry is at least about -1/3, so the root is
        // at least about sqrt(4/3) and q.x about 0.58. The division below therefore stays well
        // away from 0, and likewise in the other two branches.
        q.x = 0.5f * std::sqrt(std::max(0.0f, 1.0f + r(0, 0) - r(1, 1) - r(2, 2)));
        const float f = 0.25f / q.x;
        q.w = (r(2, 1) - r(1, 2)) * f;
        q.y = (r(0, 1) + r(1, 0)) * f;
        q.z = (r(0, 2) + r(2, 0)) * f;
    } else if (r(1, 1) >= r(2, 2)) {
        q.y = 0.5f * std::sqrt(std::max(0.0f, 1.0f - r(0, 0) + r(1, 1) - r(2, 2)));
        const float f = 0.25f / q.y;
        q.w = (r(0, 2) - r(2, 0)) * f;
        q.x = (r(0, 1) + r(1, 0)) * f;
        q.z = (r(1, 2) + r(2, 1)) * f;
    } else {
        q.z = 0.5f * std::sqrt(std::max(0.0f, 1.0f - r(0, 0) - r(1, 1) + r(2, 2)));
        const float f = 0.25f / q.z;
        q.w = (r(1, 0) - r(0, 1)) * f;
        q.x = (r(0, 2) + r(2, 0)) * f;
        q.y = (r(1, 2) + r(2, 1)) * f;
    }
    // q and -q describe the same rotation, so the sign can be chosen freely.
    if (q.w < 0.0f) {
        q = {-q.w, -q.x, -q.y, -q.z};
    }
    return q;
}

}  // namespace

Eigen::Vector3f RotationMatrixToEuler(const Eigen::Matrix3f& r) {
    const Quaternion q = QuaternionOf(r);
    // This is entry (0, 2) of Rx Ry Rz. For 30 degrees about y, w = 0.966 and y = 0.259 give 0.5,
    // and asin returns 30 degrees.
    const float sin_y = std::clamp(2.0f * (q.x * q.z + q.w * q.y), -1.0f, 1.0f);
    const float angle_y = std::asin(sin_y);
    const float angle_x = std::atan2(2.0f * (q.w * q.x - q.y * q.z), q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z);
    const float angle_z = std::atan2(2.0f * (q.w * q.z - q.x * q.y), q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z);
    return {angle_x, angle_y, angle_z};
}

Eigen::Matrix3f QuaternionToRotationMatrix(float w, float x, float y, float z) {
    Eigen::Matrix3f r;
    // The formula does not normalise, so a quaternion of another length gives a matrix that is not
    // a rotation.
    r << 1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y),  //
        2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),   //
        2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y);
    return r;
}

Eigen::Matrix3f RotationVectorToMatrix(const Eigen::Vector3f& v) {
    const float angle = v.norm();
    // Written as a negated >= so that a NaN length also gives the identity.
    if (!(static_cast<double>(angle) >= kMinRotationNorm)) {
        return Eigen::Matrix3f::Identity();
    }
    const float half_sin = std::sin(angle / 2.0f);
    return QuaternionToRotationMatrix(std::cos(angle / 2.0f), half_sin * v.x() / angle, half_sin * v.y() / angle,
                                      half_sin * v.z() / angle);
}

Eigen::Vector3f RotationMatrixToVector(const Eigen::Matrix3f& r) {
    const Quaternion q = QuaternionOf(r);
    const Eigen::Vector3f axis(q.x, q.y, q.z);
    // This is the sine of half the angle, so the limit of 1e-5 corresponds to an angle of about
    // 2e-5.
    const float n = axis.norm();
    if (!(static_cast<double>(n) >= kMinRotationNorm)) {
        return Eigen::Vector3f::Zero();
    }
    return (2.0f * std::atan2(n, q.w) / n) * axis;
}

void NearestRotation(Eigen::Matrix3f& m) {
    const Eigen::BDCSVD<Eigen::MatrixXf> svd(Eigen::MatrixXf(m), Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3f u = svd.matrixU();
    const Eigen::Matrix3f v = svd.matrixV();
    // +1 or -1 up to rounding. A value of -1 flips the direction of the smallest singular value,
    // which turns a reflection into a rotation.
    const float d = Eigen::Matrix3f(u * v.transpose()).partialPivLu().determinant();
    m = u * Eigen::Vector3f(1.0f, 1.0f, d).asDiagonal() * v.transpose();
}
