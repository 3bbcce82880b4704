#ifndef FACE_ALIGNMENT_JX_AFFINE_TRANSFORM_H_
#define FACE_ALIGNMENT_JX_AFFINE_TRANSFORM_H_

#include <opencv2/core/types.hpp>

// The face alignment library's affine transform: x' = a x + b y + c and
// y' = d x + e y + f, the row order of the engine's warp transform. Not to be
// mixed with the SDK's transform record, whose fields run in another order.
struct JXAffineTransform {
    float a = 1.0f, b = 0.0f, c = 0.0f;
    float d = 0.0f, e = 1.0f, f = 0.0f;

    cv::Point2f Apply(const cv::Point2f& p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
    // (e, -b, b f - e c, -d, a, d c - a f) / (a e - b d), in double precision;
    // six zeros when the determinant is exactly 0.
    JXAffineTransform Inverse() const;
    // True when all six coefficients are finite.
    bool IsFinite() const;
};

#endif  // FACE_ALIGNMENT_JX_AFFINE_TRANSFORM_H_
