/*
 * Rebuilds a head pose as a rotation matrix, multiplies it on the right by the inverse of its z
 * rotation and reads new Euler angles from the product, in one stateless pass.
 */
#include "sdk/foundation/euler_correction.h"

#include <cmath>

namespace vqailib {
namespace {

typedef float Mat3[3][3];

// out must be a different array from l and r, because it is written while they are still being
// read.
void Multiply(const Mat3 l, const Mat3 r, Mat3 out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = l[i][0] * r[0][j] + l[i][1] * r[1][j] + l[i][2] * r[2][j];
        }
    }
}

float Scaled(float angle, double k) {
    return static_cast<float>(angle * k);
}

}  // namespace

void VQAICorrectEulerToRollBackCoords(const float* in, float* out, bool degrees) {
    if (in == nullptr || out == nullptr) {
        return;
    }
    // All inputs are read before any output is written, so in and out may be the same array.
    const float c0 = std::cos(in[0]), s0 = std::sin(in[0]);
    const float c1 = std::cos(in[1]), s1 = std::sin(in[1]);
    const float c2 = std::cos(in[2]), s2 = std::sin(in[2]);
    const Mat3 rx = {{1.0f, 0.0f, 0.0f}, {0.0f, c0, -s0}, {0.0f, s0, c0}};
    const Mat3 ry = {{c1, 0.0f, s1}, {0.0f, 1.0f, 0.0f}, {-s1, 0.0f, c1}};
    const Mat3 rz = {{c2, -s2, 0.0f}, {s2, c2, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const Mat3 roll_back = {{c2, s2, 0.0f}, {-s2, c2, 0.0f}, {0.0f, 0.0f, 1.0f}};
    Mat3 zy, zyx, r;
    Multiply(rz, ry, zy);
    Multiply(zy, rx, zyx);
    Multiply(zyx, roll_back, r);

    const double k = degrees ? 57.29577951308232 : 1.0;
    const float sy = std::sqrt(r[0][0] * r[0][0] + r[1][0] * r[1][0]);
    // Here the x and z rotations turn about the same axis and cannot be told apart, so the whole
    // turn goes into out[0].
    if (static_cast<double>(sy) < 1e-6) {
        out[0] = Scaled(std::atan2(-r[1][2], r[1][1]), k);
        out[1] = Scaled(std::atan2(-r[2][0], sy), k);
        out[2] = 0.0f;
    } else {
        out[0] = Scaled(std::atan2(r[2][1], r[2][2]), k);
        out[1] = Scaled(std::atan2(-r[2][0], sy), k);
        out[2] = Scaled(std::atan2(r[1][0], r[0][0]), k);
    }
}

}  // namespace vqailib
