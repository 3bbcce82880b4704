/*
 * Converts an image record in one of five formats into a newly allocated 8-bit OpenCV matrix. Each
 * public function only names a target and hands over to Convert, which checks the record, wraps
 * its pixels without copying them and looks up the conversion by source row and target column. No
 * state is kept between calls.
 */
#include "sdk/foundation/image_data_converters.h"

#include <cstdint>
#include <opencv2/imgproc.hpp>

namespace vqailib {
namespace {

// The values index the columns of kCodes, so the two orders must change together.
enum Target { kGray = 0, kBGRA, kRGBA, kBGR, kRGB };

// Negative because OpenCV's conversion codes start at 0, a value COLOR_BGR2BGRA already uses.
constexpr int kCopy = -1;

// Colour conversion per source format (rows: gray, RGB, BGR, RGBA, BGRA) and
// target (columns in Target order); kCopy where the orders already agree.
constexpr int kCodes[5][5] = {
    {kCopy, cv::COLOR_GRAY2BGRA, cv::COLOR_GRAY2RGBA, cv::COLOR_GRAY2BGR, cv::COLOR_GRAY2RGB},
    {cv::COLOR_RGB2GRAY, cv::COLOR_RGB2BGRA, cv::COLOR_RGB2RGBA, cv::COLOR_RGB2BGR, kCopy},
    {cv::COLOR_BGR2GRAY, cv::COLOR_BGR2BGRA, cv::COLOR_BGR2RGBA, kCopy, cv::COLOR_BGR2RGB},
    {cv::COLOR_RGBA2GRAY, cv::COLOR_RGBA2BGRA, kCopy, cv::COLOR_RGBA2BGR, cv::COLOR_RGBA2RGB},
    {cv::COLOR_BGRA2GRAY, kCopy, cv::COLOR_BGRA2RGBA, cv::COLOR_BGRA2BGR, cv::COLOR_BGRA2RGB},
};

int SourceRow(DataFormat f) {
    switch (f) {
        case VQ_FORMAT_GRAY:
            return 0;
        case VQ_FORMAT_RGB:
            return 1;
        case VQ_FORMAT_BGR:
            return 2;
        case VQ_FORMAT_RGBA:
            return 3;
        case VQ_FORMAT_BGRA:
            return 4;
        default:
            return -1;
    }
}

int Convert(const VQImageData& image, Target target, cv::Mat* out) {
    const int row = SourceRow(image.format);
    if (row < 0 || image.data == nullptr || out == nullptr || image.width <= 0 || image.height <= 0) {
        return kImageDataUnsupported;
    }
    const int channels = VQGetChanelsFromDataFormat(image.format);
    // The five formats have one byte per channel, so this is the row's byte count. 100 RGB pixels
    // need 300: a stride of 299 is refused, and 304 skips 4 padding bytes per row.
    const int64_t packed = static_cast<int64_t>(image.width) * channels;
    const int64_t step = image.stride == 0 ? packed : image.stride;
    if (step < packed) {
        return kImageDataUnsupported;
    }
    const cv::Mat wrapped(image.height, image.width, CV_8UC(channels), image.data, static_cast<size_t>(step));
    // An empty local matrix forces a new allocation, and *out is replaced only after the copy or
    // conversion has succeeded.
    cv::Mat result;
    try {
        const int code = kCodes[row][target];
        if (code == kCopy) {
            wrapped.copyTo(result);
        } else {
            cv::cvtColor(wrapped, result, code);
        }
    } catch (const cv::Exception&) {
        return kImageDataUnsupported;  // allocation failure inside OpenCV
    }
    *out = result;
    return 0;
}

}  // namespace

int VQAIImageDataToGrayMat(const VQImageData& image, cv::Mat* out) {
    return Convert(image, kGray, out);
}

int VQAIImageDataToBGRAMat(const VQImageData& image, cv::Mat* out) {
    return Convert(image, kBGRA, out);
}

int VQAIImageDataToRGBAMat(const VQImageData& image, cv::Mat* out) {
    return Convert(image, kRGBA, out);
}

int VQAIImageDataToBGRMat(const VQImageData& image, cv::Mat* out) {
    return Convert(image, kBGR, out);
}

int VQAIImageDataToRGBMat(const VQImageData& image, cv::Mat* out) {
    return Convert(image, kRGB, out);
}

}  // namespace vqailib
