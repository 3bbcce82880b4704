#ifndef SDK_FOUNDATION_IMAGE_DATA_CONVERTERS_H_
#define SDK_FOUNDATION_IMAGE_DATA_CONVERTERS_H_

#include "sdk/foundation/image_data.h"

namespace vqailib {

// Return code of every converter for a record it cannot read.
constexpr int kImageDataUnsupported = -21;

// Converters from an image record to a working 8-bit matrix in the named
// channel order. On success (0) *out holds a new buffer of its own, never the
// record's pixels and never a buffer *out held before (another holder of that
// buffer may still be reading it). Rows are read at the record's stride; 0
// means packed rows. -21, with *out untouched, for a format other than the
// five, null data or a null out, a width or height not above 0, or a stride
// below one packed row.
int VQAIImageDataToGrayMat(const VQImageData& image, cv::Mat* out);
int VQAIImageDataToBGRAMat(const VQImageData& image, cv::Mat* out);
int VQAIImageDataToRGBAMat(const VQImageData& image, cv::Mat* out);
int VQAIImageDataToBGRMat(const VQImageData& image, cv::Mat* out);
int VQAIImageDataToRGBMat(const VQImageData& image, cv::Mat* out);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_IMAGE_DATA_CONVERTERS_H_
