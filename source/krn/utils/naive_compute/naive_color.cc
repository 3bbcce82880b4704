#include <algorithm>

#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

void NaiveColorToGray(const uint8_t* src, uint8_t* dst, int height, int width, int channel, bool bgr_order) {
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const uint8_t* p = src + (static_cast<long>(i) * width + j) * channel;
            const int b = bgr_order ? p[0] : p[2];
            const int g = p[1];
            const int r = bgr_order ? p[2] : p[0];
            // The blue product is single precision, the rest double; the sum is
            // truncated, not rounded.
            const double blue = static_cast<double>(static_cast<float>(b) * 0.114f);
            const double gray = r * 0.299 + (g * 0.587 + blue);
            dst[static_cast<long>(i) * width + j] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(gray)));
        }
    }
}

void NaiveBGROrBGRAToGray(const uint8_t* src, uint8_t* dst, int height, int width, int channel) {
    NaiveColorToGray(src, dst, height, width, channel, true);
}

void NaiveRGBOrRGBAToGray(const uint8_t* src, uint8_t* dst, int height, int width, int channel) {
    NaiveColorToGray(src, dst, height, width, channel, false);
}

namespace {

inline uint8_t ClampByte(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void StoreYUVPixel(uint8_t* out, int y, int u, int v, int channel) {
    const int yy = 74 * y - 1135;
    out[0] = ClampByte((yy + 129 * u) >> 6);
    out[1] = ClampByte((yy - 52 * v - 25 * u) >> 6);
    out[2] = ClampByte((yy + 102 * v) >> 6);
    if (channel == 4) out[3] = 255;
}

}  // namespace

void NaiveYUVToBGROrBGRALoop(const uint8_t* y0, const uint8_t* y1, const uint8_t* uv, uint8_t* out0, uint8_t* out1,
                             int width, bool nv12, int channel) {
    for (int j = 0; j + 1 < width; j += 2) {
        int u = nv12 ? uv[j] : uv[j + 1];
        int v = nv12 ? uv[j + 1] : uv[j];
        u = std::min(u, 240) - 128;
        v = std::min(v, 240) - 128;
        StoreYUVPixel(out0 + j * channel, y0[j], u, v, channel);
        StoreYUVPixel(out0 + (j + 1) * channel, y0[j + 1], u, v, channel);
        StoreYUVPixel(out1 + j * channel, y1[j], u, v, channel);
        StoreYUVPixel(out1 + (j + 1) * channel, y1[j + 1], u, v, channel);
    }
}

void NaiveYUVToBGROrBGRA(const uint8_t* yuv, uint8_t* bgr, int channel, int height, int width, bool nv12) {
    const uint8_t* chroma = yuv + static_cast<long>(height) * width;
    for (int i = 0; i + 1 < height; i += 2) {
        const uint8_t* y0 = yuv + static_cast<long>(i) * width;
        uint8_t* out0 = bgr + static_cast<long>(i) * width * channel;
        NaiveYUVToBGROrBGRALoop(y0, y0 + width, chroma + static_cast<long>(i / 2) * width, out0,
                                out0 + static_cast<long>(width) * channel, width, nv12, channel);
    }
}

}  // namespace krni
