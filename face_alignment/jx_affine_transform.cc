/*
 * Inverts an affine transform and checks its coefficients for NaN and infinity.
 */
#include "face_alignment/jx_affine_transform.h"

#include <cmath>

JXAffineTransform JXAffineTransform::Inverse() const {
    const double det = static_cast<double>(a) * e - static_cast<double>(b) * d;
    // The all-zero result passes IsFinite, so that check does not reveal a singular transform.
    if (det == 0.0) {
        return {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    }
    const double r = 1.0 / det;
    // For x' = 2x + 3, y' = 2y the determinant is 4 and the new c is (0 - 2 * 3) / 4 = -1.5,
    // giving x = 0.5x' - 1.5.
    return {static_cast<float>(e * r),
            static_cast<float>(-b * r),
            static_cast<float>((static_cast<double>(b) * f - static_cast<double>(e) * c) * r),
            static_cast<float>(-d * r),
            static_cast<float>(a * r),
            static_cast<float>((static_cast<double>(d) * c - static_cast<double>(a) * f) * r)};
}

bool JXAffineTransform::IsFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
}
