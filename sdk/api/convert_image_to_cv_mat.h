#ifndef SDK_API_CONVERT_IMAGE_TO_CV_MAT_H_
#define SDK_API_CONVERT_IMAGE_TO_CV_MAT_H_

namespace cv {
class Mat;
}
class UIImage;

namespace vqailib {

// Largest drawing accepted: per side, and in pixels (1 GiB of output).
constexpr int kMaxImageDrawSide = 1 << 15;
constexpr long long kMaxImageDrawPixels = 1LL << 28;

// Draws image into *out as height x width 8-bit four-channel pixels, the size
// being image->size() (points) truncated: the bitmap is resized bilinearly
// when that differs from its pixel size, then premultiplied (c * a / 255,
// rounded) and stored B, G, R, A when bgra is set, else R, G, B, A. A matrix
// of exactly that size and type is drawn into in place (its buffer and row
// step are kept); anything else is reallocated. The orientation is not
// applied. A null image, or a size below one pixel or beyond the limits
// above, leaves *out empty. `unused` has no effect. A null out does nothing.
void ConvertImageToCVMat(const UIImage* image, cv::Mat* out, bool unused, bool bgra);

}  // namespace vqailib

#endif  // SDK_API_CONVERT_IMAGE_TO_CV_MAT_H_
