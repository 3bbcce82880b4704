/*
 * Combines 2-D affine maps and applies them to points, sizes and rectangles. The overloads taking
 * rows of two floats build a record with FromRows and pass it on, so each formula is written once.
 * Rectangles are mapped through the point function; sizes use the linear part alone.
 */
#include "sdk/foundation/affine_transform.h"

#include <algorithm>
#include <cmath>

namespace vqailib {

bool VQAffineTransform::IsIdentitiy() const {
    return a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f && tx == 0.0f && ty == 0.0f;
}

// Points act as row vectors, so the product keeps this map on the left. A shift by 10 in x
// followed by a scale of 2 gives a = 2 and tx = 10 * 2 = 20: x = 1 goes to 22, the same as (1 +
// 10) * 2.
VQAffineTransform VQAffineTransform::mul(const VQAffineTransform& t) const {
    return VQAffineTransform(a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d,
                             tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty);
}

// Swaps and negates the linear terms over the determinant, then maps the translation back. For a =
// d = 2 and tx = 20, r is 0.25, a becomes 0.5 and tx -10, which takes 22 back to 1.
VQAffineTransform VQAffineTransform::inverse() const {
    const float det = a * d - b * c;
    const double r = 1.0 / det;
    return VQAffineTransform(static_cast<float>(d * r), static_cast<float>(-b * r), static_cast<float>(-c * r),
                             static_cast<float>(a * r), static_cast<float>((c * ty - d * tx) * r),
                             static_cast<float>((b * tx - a * ty) * r));
}

void VQAISize2fApplyTransform(float* w, float* h, const VQAffineTransform& t) {
    // Both inputs are saved because each output needs both. A quarter turn (a = 0, b = 1, c = -1,
    // d = 0) makes 640 x 480 into 480 x 640, with fabs dropping the sign.
    const float w0 = *w, h0 = *h;
    *w = std::fabs(t.a * w0 + t.c * h0);
    *h = std::fabs(t.b * w0 + t.d * h0);
}

void VQAISize2fApplyTransform(float* w, float* h, const float (*m)[2]) {
    VQAISize2fApplyTransform(w, h, VQAffineTransform::FromRows(m));
}

void VQAIPointsApplyTransform(const float (*src)[2], size_t n, const VQAffineTransform& t, float (*dst)[2]) {
    for (size_t i = 0; i < n; ++i) {
        // Copied before writing so that the in-place overloads, where dst is src, do not compute y
        // from an already changed x.
        const float x = src[i][0], y = src[i][1];
        dst[i][0] = t.a * x + t.c * y + t.tx;
        dst[i][1] = t.b * x + t.d * y + t.ty;
    }
}

void VQAIPointsApplyTransform(const float (*src)[2], size_t n, const float (*m)[2], float (*dst)[2]) {
    VQAIPointsApplyTransform(src, n, VQAffineTransform::FromRows(m), dst);
}

void VQAIPointsApplyTransform(float (*points)[2], size_t n, const float (*m)[2]) {
    VQAIPointsApplyTransform(points, n, VQAffineTransform::FromRows(m), points);
}

void VQAIPointsApplyTransform(float (*points)[2], size_t n, const VQAffineTransform& t) {
    VQAIPointsApplyTransform(points, n, t, points);
}

VQAIRect4f VQAIRect4fApplyTransform(VQAIRect4f r, const VQAffineTransform& t) {
    float corners[4][2] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}};
    VQAIPointsApplyTransform(corners, 4, t);
    // A turn or mirror can reorder the corners, so the extremes are searched afresh. With a = -1,
    // x from 10 to 30 becomes -30 to -10 and the width stays 20.
    float min_x = corners[0][0], max_x = corners[0][0], min_y = corners[0][1], max_y = corners[0][1];
    for (int i = 1; i < 4; ++i) {
        min_x = std::min(min_x, corners[i][0]);
        max_x = std::max(max_x, corners[i][0]);
        min_y = std::min(min_y, corners[i][1]);
        max_y = std::max(max_y, corners[i][1]);
    }
    return VQAIRect4f{min_x, min_y, max_x - min_x, max_y - min_y};
}

VQAIRect4f VQAIRect4fApplyTransform(VQAIRect4f r, const float (*m)[2]) {
    return VQAIRect4fApplyTransform(r, VQAffineTransform::FromRows(m));
}

}  // namespace vqailib
