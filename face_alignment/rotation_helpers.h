#ifndef FACE_ALIGNMENT_ROTATION_HELPERS_H_
#define FACE_ALIGNMENT_ROTATION_HELPERS_H_

#include <Eigen/Core>

// Rotation conversions of the pose fitter, single precision. A rotation
// vector is axis times angle in radians.

// Angles (about x, about y, about z) with R = Rx(x) Ry(y) Rz(z), taken through
// the unit quaternion of R. The sine of the y angle is clamped to [-1, 1], so
// rounding near +-90 degrees of pitch gives +-pi/2 rather than NaN. Near 180
// degrees of rotation (1 + trace <= 1e-6) the quaternion comes from the
// largest diagonal entry, so the angles stay finite.
Eigen::Vector3f RotationMatrixToEuler(const Eigen::Matrix3f& r);

// The rotation of the unit quaternion (w, x, y, z).
Eigen::Matrix3f QuaternionToRotationMatrix(float w, float x, float y, float z);

// The rotation of a rotation vector; the identity for a vector shorter than
// 1e-5.
Eigen::Matrix3f RotationVectorToMatrix(const Eigen::Vector3f& v);

// The rotation vector of a rotation, (0, 0, 0) for an angle below about 1e-5.
// Finite also near 180 degrees (quaternion from the largest diagonal entry).
Eigen::Vector3f RotationMatrixToVector(const Eigen::Matrix3f& r);

// Replaces m by the proper rotation nearest to it: U diag(1, 1, det(U V^T)) V^T
// of its singular value decomposition.
void NearestRotation(Eigen::Matrix3f& m);

#endif  // FACE_ALIGNMENT_ROTATION_HELPERS_H_
