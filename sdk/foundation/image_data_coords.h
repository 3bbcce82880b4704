#ifndef SDK_FOUNDATION_IMAGE_DATA_COORDS_H_
#define SDK_FOUNDATION_IMAGE_DATA_COORDS_H_

#include <cstddef>

#include "sdk/foundation/image_data.h"
#include "sdk/foundation/vqai_types.h"

namespace vqailib {

// Re-expresses points given in an upright frame of `size` (width x, height y)
// in the pixel frame of `image`: when the image's orientation is not 1 they
// (and the size) turn by ComputeFaceTransform(orientation, size.x, size.y),
// then x scales by image width / frame width and y by image height / frame
// height (factor 1 for an extent not above 0). A null image changes nothing.
void RotatePointsToNewImageDataCoords(float (*points)[2], size_t n, VQAIPoint2f size, VQImageData* image);

// The same for a rectangle, which becomes the bounding rectangle of its
// turned corners before its position and size scale.
void RotateRectToNewImageDataCoords(VQAIRect4f* rect, VQAIPoint2f size, VQImageData* image);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_IMAGE_DATA_COORDS_H_
