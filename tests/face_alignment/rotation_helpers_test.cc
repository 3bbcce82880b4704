/*
 * Checks the conversions between rotation vectors, matrices and Euler angles, and the projection
 * of a matrix onto the nearest rotation. Reference matrices come from Eigen's axis rotations or
 * OpenCV's Rodrigues, and results are converted back where the answer is not unique. The Euler
 * angles follow the order Rx * Ry * Rz, which the composing helpers below reproduce. Much of the
 * weight lies on the edges: tiny vectors, pitch at 90 degrees and half turns.
 */
#include "face_alignment/rotation_helpers.h"

#include <cmath>
#include <random>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

namespace {

Eigen::Matrix3f Rx(float a) {
    return Eigen::AngleAxisf(a, Eigen::Vector3f::UnitX()).toRotationMatrix();
}
Eigen::Matrix3f Ry(float a) {
    return Eigen::AngleAxisf(a, Eigen::Vector3f::UnitY()).toRotationMatrix();
}
Eigen::Matrix3f Rz(float a) {
    return Eigen::AngleAxisf(a, Eigen::Vector3f::UnitZ()).toRotationMatrix();
}

TEST(RotationHelpers, VectorToMatrixQuarterTurnAndTinyVectors) {
    const Eigen::Matrix3f quarter = RotationVectorToMatrix(Eigen::Vector3f(0, 0, static_cast<float>(CV_PI / 2)));
    // A transposed result would send x to -y, so this fixes the direction of the turn.
    EXPECT_TRUE((quarter * Eigen::Vector3f::UnitX()).isApprox(Eigen::Vector3f::UnitY(), 1e-6f));
    for (const Eigen::Vector3f& v :
         {Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(9e-6f, 0, 0), Eigen::Vector3f(5e-6f, -5e-6f, 5e-6f)}) {
        // Norms up to 9e-6 give exactly the identity, hence the comparison without tolerance.
        EXPECT_EQ(RotationVectorToMatrix(v), Eigen::Matrix3f::Identity()) << v.transpose();
    }
    EXPECT_EQ(RotationMatrixToVector(Eigen::Matrix3f::Identity()), Eigen::Vector3f::Zero());
}

// Against OpenCV's Rodrigues for random vectors, and back to the vector.
TEST(RotationHelpers, VectorRoundTripMatchesRodrigues) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> angle(-2.5f, 2.5f);
    for (int trial = 0; trial < 50; ++trial) {
        const Eigen::Vector3f v(angle(gen), angle(gen), angle(gen));
        // Components up to 2.5 can add up to a norm of about 4.3, well past pi.
        if (v.norm() >= 3.0f) {
            continue;  // stay clear of the half turn, where the vector flips
        }
        cv::Matx33d expected;
        cv::Rodrigues(cv::Vec3d(v.x(), v.y(), v.z()), expected);
        const Eigen::Matrix3f r = RotationVectorToMatrix(v);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(r(i, j), expected(i, j), 2e-6) << v.transpose();
            }
        }
        EXPECT_TRUE(RotationMatrixToVector(r).isApprox(v, 1e-4f)) << v.transpose();
    }
    // The norm is about 3.7e-5, above the cut to the identity. 1 - cos is then about 7e-10, which
    // a float diagonal rounds away, so the angle survives only in the off-diagonal entries.
    const Eigen::Vector3f small(2e-5f, -1e-5f, 3e-5f);
    EXPECT_TRUE(RotationMatrixToVector(RotationVectorToMatrix(small)).isApprox(small, 1e-2f));
}

TEST(RotationHelpers, EulerAnglesOfComposedRotations) {
    for (const Eigen::Vector3f& a :
         {Eigen::Vector3f(0.3f, -0.4f, 0.2f), Eigen::Vector3f(-1.0f, 1.2f, -0.7f), Eigen::Vector3f(0.0f, 0.0f, 0.0f)}) {
        // In this order entry (0, 2) is the sine of the middle angle, so angles recover uniquely
        // while that one stays within 90 degrees; 1.2 does.
        const Eigen::Vector3f euler = RotationMatrixToEuler(Rx(a.x()) * Ry(a.y()) * Rz(a.z()));
        EXPECT_LT((euler - a).norm(), 1e-4f) << euler.transpose();
    }
}

// Unclamped, rounding pushes the sine of the pitch past 1 (NaN); half turns
// make the trace form divide by zero.
TEST(RotationHelpers, DegenerateRotationsGiveFiniteResults) {
    const float half_pi = static_cast<float>(CV_PI / 2);
    // At +-90 degrees of pitch the x and z angles are not separable: only
    // finite values and the pitch are asked for.
    for (const Eigen::Matrix3f& r : {Ry(half_pi), Ry(-half_pi), Eigen::Matrix3f(Rx(0.3f) * Ry(half_pi) * Rz(0.2f)),
                                     Eigen::Matrix3f(Rx(-0.7f) * Ry(-half_pi) * Rz(0.4f))}) {
        const Eigen::Vector3f euler = RotationMatrixToEuler(r);
        ASSERT_TRUE(euler.allFinite()) << r;
        // The arcsine is steep near 1: a sine short by 6e-8 already moves the angle by about
        // 3.5e-4.
        EXPECT_NEAR(std::fabs(euler.y()), half_pi, 1e-3f) << r;
        EXPECT_TRUE(RotationMatrixToVector(r).allFinite()) << r;
    }
    const float pi = static_cast<float>(CV_PI);
    for (const Eigen::Matrix3f& r :
         {Rx(pi), Ry(pi), Rz(pi), RotationVectorToMatrix(Eigen::Vector3f(1, 1, 0).normalized() * pi),
          RotationVectorToMatrix(Eigen::Vector3f(1, -2, 3).normalized() * (pi - 1e-4f))}) {
        const Eigen::Vector3f euler = RotationMatrixToEuler(r);
        // At a half turn v and -v give the same matrix, so the vector is judged by the matrix it
        // rebuilds and not by its components.
        const Eigen::Vector3f vector = RotationMatrixToVector(r);
        ASSERT_TRUE(euler.allFinite()) << r;
        ASSERT_TRUE(vector.allFinite()) << r;
        // Both still describe the rotation.
        EXPECT_TRUE((Rx(euler.x()) * Ry(euler.y()) * Rz(euler.z())).isApprox(r, 1e-3f)) << r;
        EXPECT_TRUE(RotationVectorToMatrix(vector).isApprox(r, 1e-3f)) << r;
    }
}

TEST(RotationHelpers, NearestRotation) {
    const Eigen::Matrix3f r = RotationVectorToMatrix(Eigen::Vector3f(0.2f, -0.5f, 0.9f));
    Eigen::Matrix3f m = r;
    NearestRotation(m);
    EXPECT_TRUE(m.isApprox(r, 1e-5f));
    // A uniform scale must drop out completely.
    m = 2.0f * r;
    NearestRotation(m);
    EXPECT_TRUE(m.isApprox(r, 1e-5f));

    Eigen::Matrix3f e;
    e << 0.02f, -0.01f, 0.03f, 0.015f, -0.02f, 0.0f, -0.01f, 0.025f, 0.01f;
    m = Eigen::Matrix3f::Identity() + e;
    NearestRotation(m);
    EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f);
    EXPECT_TRUE((m * m.transpose()).isApprox(Eigen::Matrix3f::Identity(), 1e-5f));
    // The norm of e is about 0.053, so the result has to stay near the matrix it came from and not
    // be just some rotation.
    EXPECT_LT((m - Eigen::Matrix3f::Identity()).norm(), 0.1f);

    // A reflection is turned into a proper rotation.
    m = Eigen::Vector3f(1.0f, 1.0f, -1.0f).asDiagonal();
    // The input is already orthogonal, so making the axes orthonormal is not enough. Several
    // rotations are equally near to it, which is why only the determinant is checked.
    NearestRotation(m);
    EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f);
}

}  // namespace
