/*
 * Converts interleaved 8-bit pixels to gray, and NV12 or NV21 images to BGR or BGRA. Gray has one
 * formula, GrayOf: four-channel images run it in a vector loop with GrayOf itself for the leftover
 * pixels, while other images go pixel by pixel. The YUV path walks two luma rows at a time, and
 * the four pixels of a 2x2 block share one chroma pair.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// The blue product is single precision, the rest double; the sum is
// truncated, not rounded.
inline uint8_t GrayOf(int b, int g, int r) {
    const double blue = static_cast<double>(static_cast<float>(b) * 0.114f);
    // With b, g, r = 10, 20, 30 the sum is 1.14 + 11.74 + 8.97 = 21.85, which gives 21. Narrowing
    // to float before the cut matters: a double sum a hair below a whole number rounds up to it
    // instead of losing a level.
    const double gray = r * 0.299 + (g * 0.587 + blue);
    return static_cast<uint8_t>(static_cast<int>(static_cast<float>(gray)));
}

typedef uint32_t Pixels4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));

// Four four-byte pixels at a time: the same conversions, products and sums in
// the same order as GrayOf, lane by lane, so the bytes are equal.
void FourBytePixelsToGray(const uint8_t* src, uint8_t* dst, long count, bool bgr_order) {
    // The shifts count from the low byte of a loaded word, so they assume a little-endian machine
    // where byte 0 is the low one.
    const int blue_shift = bgr_order ? 0 : 16, red_shift = bgr_order ? 16 : 0;
    long i = 0;
    for (; i + 4 <= count; i += 4) {
        Pixels4 pixels;
        std::memcpy(&pixels, src + i * 4, sizeof(pixels));
        const Ints4 b = reinterpret_cast<Ints4>((pixels >> blue_shift) & 0xFF);
        const Ints4 g = reinterpret_cast<Ints4>((pixels >> 8) & 0xFF);
        const Ints4 r = reinterpret_cast<Ints4>((pixels >> red_shift) & 0xFF);
        const Doubles4 blue = __builtin_convertvector(__builtin_convertvector(b, Floats4) * 0.114f, Doubles4);
        const Doubles4 gray =
            __builtin_convertvector(r, Doubles4) * 0.299 + (__builtin_convertvector(g, Doubles4) * 0.587 + blue);
        const Ints4 out = __builtin_convertvector(__builtin_convertvector(gray, Floats4), Ints4);
        for (int k = 0; k < 4; ++k) dst[i + k] = static_cast<uint8_t>(out[k]);
    }
    // Takes the last count % 4 pixels: with count 10 the vector loop covers 0 to 7 and this one 8
    // and 9.
    for (; i < count; ++i) {
        const uint8_t* p = src + i * 4;
        dst[i] = bgr_order ? GrayOf(p[0], p[1], p[2]) : GrayOf(p[2], p[1], p[0]);
    }
}

}  // namespace

void NaiveColorToGray(const uint8_t* src, uint8_t* dst, int height, int width, int channel, bool bgr_order) {
    // Rows have no padding, so the image can be treated as one run of height * width pixels.
    if (channel == 4) {
        FourBytePixelsToGray(src, dst, static_cast<long>(height) * width, bgr_order);
        return;
    }
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const uint8_t* p = src + (static_cast<long>(i) * width + j) * channel;
            const long at = static_cast<long>(i) * width + j;
            dst[at] = bgr_order ? GrayOf(p[0], p[1], p[2]) : GrayOf(p[2], p[1], p[0]);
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
    // Fixed point with 6 fraction bits; u and v must already be centred on 0. With u = v = 0, y =
    // 16 gives 49 >> 6 = 0, y = 235 gives 16255 >> 6 = 253, and y = 255 gives 277, which ClampByte
    // cuts to 255.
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
        // The cap keeps centred chroma within -128 to 112.
        u = std::min(u, 240) - 128;
        v = std::min(v, 240) - 128;
        StoreYUVPixel(out0 + j * channel, y0[j], u, v, channel);
        StoreYUVPixel(out0 + (j + 1) * channel, y0[j + 1], u, v, channel);
        StoreYUVPixel(out1 + j * channel, y1[j], u, v, channel);
        StoreYUVPixel(out1 + (j + 1) * channel, y1[j + 1], u, v, channel);
    }
}

void NaiveYUVToBGROrBGRA(const uint8_t* yuv, uint8_t* bgr, int channel, int height, int width, bool nv12) {
    // Chroma starts right after the luma bytes, with one row of width bytes for two luma rows,
    // hence i / 2 below.
    const uint8_t* chroma = yuv + static_cast<long>(height) * width;
    for (int i = 0; i + 1 < height; i += 2) {
        const uint8_t* y0 = yuv + static_cast<long>(i) * width;
        uint8_t* out0 = bgr + static_cast<long>(i) * width * channel;
        NaiveYUVToBGROrBGRALoop(y0, y0 + width, chroma + static_cast<long>(i / 2) * width, out0,
                                out0 + static_cast<long>(width) * channel, width, nv12, channel);
    }
}

}  // namespace krni
