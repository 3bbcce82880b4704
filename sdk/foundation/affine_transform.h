#ifndef SDK_FOUNDATION_AFFINE_TRANSFORM_H_
#define SDK_FOUNDATION_AFFINE_TRANSFORM_H_

#include <cstddef>

#include "sdk/foundation/vqai_types.h"

namespace vqailib {

// A 2-D affine map in column order: (x, y) -> (a x + c y + tx, b x + d y + ty).
// The same six floats also travel as three rows of two, {a, b}, {c, d},
// {tx, ty} (`const float (*)[2]`); every function taking that form has an
// overload taking the record. Not the row order of OpenCV's 2 x 3 matrices:
// CVMatApplyTransform is the one place that converts.
struct VQAffineTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    VQAffineTransform() = default;
    VQAffineTransform(float a_, float b_, float c_, float d_, float tx_, float ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
    // The record of three rows of two; m must hold six floats.
    static VQAffineTransform FromRows(const float (*m)[2]) {
        return VQAffineTransform(m[0][0], m[0][1], m[1][0], m[1][1], m[2][0], m[2][1]);
    }

    // True only for the exact identity (a NaN anywhere gives false).
    bool IsIdentitiy() const;
    // This transform first, then t.
    VQAffineTransform mul(const VQAffineTransform& t) const;
    // The inverse map. A zero determinant is the caller's: it gives infinities or NaN.
    VQAffineTransform inverse() const;
};

// (w, h) -> (|a w + c h|, |b w + d h|): the extent of a size under the linear
// part; the translation does not apply to sizes.
void VQAISize2fApplyTransform(float* w, float* h, const float (*m)[2]);
void VQAISize2fApplyTransform(float* w, float* h, const VQAffineTransform& t);

// Writes the n transformed points of src to dst; dst may be src.
void VQAIPointsApplyTransform(const float (*src)[2], size_t n, const float (*m)[2], float (*dst)[2]);
void VQAIPointsApplyTransform(const float (*src)[2], size_t n, const VQAffineTransform& t, float (*dst)[2]);
// In place.
void VQAIPointsApplyTransform(float (*points)[2], size_t n, const float (*m)[2]);
void VQAIPointsApplyTransform(float (*points)[2], size_t n, const VQAffineTransform& t);

// Bounding rectangle of the four transformed corners of r.
VQAIRect4f VQAIRect4fApplyTransform(VQAIRect4f r, const float (*m)[2]);
VQAIRect4f VQAIRect4fApplyTransform(VQAIRect4f r, const VQAffineTransform& t);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_AFFINE_TRANSFORM_H_
