#ifndef SDK_FOUNDATION_MAT_TRANSFORM_H_
#define SDK_FOUNDATION_MAT_TRANSFORM_H_

#include "sdk/foundation/affine_transform.h"
#include "sdk/foundation/device_orientation.h"

namespace cv {
class Mat;
}

namespace vqailib {

// Re-renders src through t. The identity makes *dst share src's pixels.
// Otherwise the output size is src's size through VQAISize2fApplyTransform,
// truncated, and the pixels come from a bilinear warp with a zero border
// (OpenCV's 2 x 3 matrix [[a, c, tx], [b, d, ty]]); a quarter or half turn
// that maps the pixel grid exactly onto itself is a plain rotation of 8-bit
// 1-, 3- or 4-channel pixels, with the same bytes as the warp. *dst gets a
// new buffer (dst may be &src); an empty src, an empty output size or an
// element type the warp does not take (int32) leaves *dst empty. A null dst
// is ignored.
void CVMatApplyTransform(const cv::Mat& src, cv::Mat* dst, const VQAffineTransform& t);

// Shows src's content under o: 0 and 1 (and values above 4) share src's
// pixels; 2..4 re-render with ComputeFaceTransform(o, cols - 1, rows - 1), so
// corner pixels land exactly on corner pixels.
void CVMatApplyOrientation(const cv::Mat& src, cv::Mat* dst, DeviceOrientation o);

// Content shown under `from` re-rendered as shown under `to`, in one pass;
// equal orientations share src's pixels.
void VQAIRotateMatToPreferOrientation(const cv::Mat& src, DeviceOrientation from, cv::Mat* dst,
                                      DeviceOrientation to);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_MAT_TRANSFORM_H_
