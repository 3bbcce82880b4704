#include "sdk/api/convert_image_to_cv_mat.h"

#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/uikit/ui_image.h"

namespace vqailib {

namespace {

// A side of the drawing in whole pixels, or 0 when the value cannot be one.
int DrawSide(double points) {
    if (!(points >= 1.0) || points > kMaxImageDrawSide) {
        return 0;
    }
    return static_cast<int>(points);
}

// c * a / 255 rounded half up.
inline uint8_t Premultiply(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((c * a * 2 + 255) / 510);
}

}  // namespace

void ConvertImageToCVMat(const UIImage* image, cv::Mat* out, bool unused, bool bgra) {
    (void)unused;
    if (!out) {
        return;
    }
    int width = 0;
    int height = 0;
    if (image && !image->bitmap().empty()) {
        const CGSize size = image->size();
        width = DrawSide(size.width);
        height = DrawSide(size.height);
        if (static_cast<long long>(width) * height > kMaxImageDrawPixels) {
            width = height = 0;
        }
    }
    if (width == 0 || height == 0) {
        out->release();
        return;
    }
    const bool matches = out->dims <= 2 && out->rows == height && out->cols == width && out->type() == CV_8UC4 &&
                         out->data != nullptr;
    if (!matches) {
        out->create(height, width, CV_8UC4);
    }

    const cv::Mat& bitmap = image->bitmap();
    cv::Mat source = bitmap;
    if (bitmap.cols != width || bitmap.rows != height) {
        cv::resize(bitmap, source, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    }
    // Source channels are R, G, B, A; the red byte goes to slot 2 for B, G, R, A.
    const int red = bgra ? 2 : 0;
    const int blue = 2 - red;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source.ptr<uint8_t>(y);
        uint8_t* dst = out->ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x, in += 4, dst += 4) {
            const uint8_t a = in[3];
            const uint8_t r = Premultiply(in[0], a);
            const uint8_t g = Premultiply(in[1], a);
            const uint8_t b = Premultiply(in[2], a);
            dst[red] = r;
            dst[1] = g;
            dst[blue] = b;
            dst[3] = a;
        }
    }
}

}  // namespace vqailib
