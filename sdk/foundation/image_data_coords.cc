/*
 * Moves points and rectangles from an upright frame into the pixel grid of an image that may be
 * turned. Both public functions take the same path: FrameScale fills in the turn and returns two
 * factors, the geometry is turned in place, and then it is scaled. The turn has to come first,
 * because the factors belong to the axes of the turned frame.
 */
#include "sdk/foundation/image_data_coords.h"

namespace vqailib {
namespace {

// Turns `size` by the image's orientation through t (identity when upright)
// and returns the per-axis scale from the turned frame to the image's pixels.
VQAIPoint2f FrameScale(const VQImageData& image, VQAIPoint2f size, VQAffineTransform* t) {
    // These extents turn along with the frame: under a quarter turn a 100 x 200 frame becomes 200
    // x 100, and a 400 x 200 image then gives the factors 2 and 2.
    float sw = size.x, sh = size.y;
    if (image.orientation != VQ_ORIENTATION_UP) {
        *t = ComputeFaceTransform(image.orientation, size.x, size.y);
        VQAISize2fApplyTransform(&sw, &sh, *t);
    }
    const float sx = sw > 0.0f ? static_cast<float>(image.width) / sw : 1.0f;
    const float sy = sh > 0.0f ? static_cast<float>(image.height) / sh : 1.0f;
    return VQAIPoint2f{sx, sy};
}

}  // namespace

void RotatePointsToNewImageDataCoords(float (*points)[2], size_t n, VQAIPoint2f size, VQImageData* image) {
    if (image == nullptr || points == nullptr) {
        return;
    }
    VQAffineTransform t;
    const VQAIPoint2f scale = FrameScale(*image, size, &t);
    if (image->orientation != VQ_ORIENTATION_UP) {
        VQAIPointsApplyTransform(points, n, t);
    }
    for (size_t i = 0; i < n; ++i) {
        points[i][0] *= scale.x;
        points[i][1] *= scale.y;
    }
}

void RotateRectToNewImageDataCoords(VQAIRect4f* rect, VQAIPoint2f size, VQImageData* image) {
    if (image == nullptr || rect == nullptr) {
        return;
    }
    VQAffineTransform t;
    const VQAIPoint2f scale = FrameScale(*image, size, &t);
    if (image->orientation != VQ_ORIENTATION_UP) {
        *rect = VQAIRect4fApplyTransform(*rect, t);
    }
    rect->x *= scale.x;
    rect->w *= scale.x;
    rect->y *= scale.y;
    rect->h *= scale.y;
}

}  // namespace vqailib
