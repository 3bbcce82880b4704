/*
 * Resizes, warps and converts 8-bit host images, computing pixel values in fixed point. The resize
 * kernels obtain a table of offsets with weights or masks from a helper, walk the destination
 * while reading the source through it, then free it. All warps end in one plane routine, which
 * inverts the transform, steps through the destination in 1/1024 pixel units of the source and
 * picks or blends neighbours. Two-plane variants run the single-plane code twice per image: luma
 * as one channel, then half-size chroma as two. Colour conversions are forwarded to the naive
 * routines. No state survives a call.
 */
#include "krn/device/cpu/cpu_mat_util.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "krn/utils/mat_converter_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

constexpr int kInterTabSize = 32;

// Round half away from zero, held inside the int range (NaN gives 0).
int SaturateRound(double value) {
    // NaN is the one value unequal to itself. It has to be caught here because both range tests
    // below are false for it, and casting it to int is undefined.
    if (!(value == value)) {
        return 0;
    }
    value = std::round(value);
    // The range is tested before the cast, since converting an out-of-range double to int is
    // undefined behaviour.
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

// Adds a half away from zero and lets the cast truncate, so 2.5 gives 3 and -2.5 gives -3. The
// clamp matters for a full weight: 1.0 * 32768 does not fit a short and becomes 32767.
short SaturateRoundToShort(float value) {
    float v = value + (value >= 0.0f ? 0.5f : -0.5f);
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    return static_cast<short>(static_cast<int>(v));
}

uint8_t ClampToByte(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One plane: `channel` bytes a pixel, rows of w * channel bytes.
void WarpAffinePlane(const uint8_t* src, int src_w, int src_h, int channel, uint8_t* dst, int w, int h,
                     const float (*transform)[3], float border_val, bool bilinear) {
    const uint8_t border = BorderValueByte(border_val);
    // The whole plane starts as border, so the pixel loop can simply skip a destination pixel
    // whose source position misses the image.
    std::memset(dst, border, static_cast<size_t>(w) * h * channel);

    float tab[2 * kInterTabSize];
    InitInterTab1D(tab, kInterTabSize);
    // Weights of the four neighbours (rows sy, sy + 1 by columns sx, sx + 1) per fraction pair.
    std::vector<short> weights(kInterTabSize * kInterTabSize * 4);
    // Weights are scaled by 32768 and tabulated for the 32 x 32 fraction pairs, with ky selecting
    // the row of the table and kx the column. The order is upper left, upper right, lower left,
    // lower right, and both blending branches below rely on it.
    for (int ky = 0; ky < kInterTabSize; ++ky) {
        for (int kx = 0; kx < kInterTabSize; ++kx) {
            short* wt = &weights[(ky * kInterTabSize + kx) * 4];
            wt[0] = SaturateRoundToShort(tab[2 * kx] * tab[2 * ky] * 32768.0f);
            wt[1] = SaturateRoundToShort(tab[2 * kx + 1] * tab[2 * ky] * 32768.0f);
            wt[2] = SaturateRoundToShort(tab[2 * kx] * tab[2 * ky + 1] * 32768.0f);
            wt[3] = SaturateRoundToShort(tab[2 * kx + 1] * tab[2 * ky + 1] * 32768.0f);
        }
    }

    // The given transform runs from source to destination, but the loop visits destination pixels,
    // so it needs the inverse: source x = m[0] * x + m[1] * y + m[2], source y = m[3] * x + m[4] *
    // y + m[5].
    double m[6];
    WarpAffineMatrixInverse(transform, m);
    // The column terms are computed once and reused for every row. They are rounded apart from the
    // row terms, so rounding the full sum instead could shift a position by one unit and change
    // output bits. 64-bit storage keeps the sum of two saturated ints from overflowing.
    std::vector<int64_t> adelta(w), bdelta(w);
    for (int x = 0; x < w; ++x) {
        adelta[x] = SaturateRound(m[0] * x * 1024);
        bdelta[x] = SaturateRound(m[3] * x * 1024);
    }

    const size_t src_stride = static_cast<size_t>(src_w) * channel;
    // Neighbours outside the image read as the border byte, so edge pixels fade into the border:
    // with two weights of 16384, a pixel of 200 beside a border of 0 gives 100.
    auto sample = [&](int64_t sx, int64_t sy, int k) -> int {
        if (sx < 0 || sy < 0 || sx >= src_w || sy >= src_h) return border;
        return src[static_cast<size_t>(sy) * src_stride + static_cast<size_t>(sx) * channel + k];
    };

    for (int y = 0; y < h; ++y) {
        const int64_t x0 = SaturateRound((m[1] * y + m[2]) * 1024);
        const int64_t y0 = SaturateRound((m[4] * y + m[5]) * 1024);
        uint8_t* row = dst + static_cast<size_t>(y) * w * channel;
        for (int x = 0; x < w; ++x) {
            // Adding 16, half of 1/32 pixel in these units, rounds the position to the nearest
            // 1/32. Source x 1.5 is 1536; plus 16 it is 1552, so sx = 1552 >> 10 = 1 and kx =
            // (1552 >> 5) & 31 = 16. For negative positions the shift rounds down: -0.5 gives
            // -496, hence sx = -1 and kx = 16.
            const int64_t fx = x0 + adelta[x] + 16;
            const int64_t fy = y0 + bdelta[x] + 16;
            const int64_t sx = fx >> 10;
            const int64_t sy = fy >> 10;
            if (!CheckDataIsOnBoundary(sx, sy, src_w, src_h)) {
                continue;
            }
            const int kx = static_cast<int>((fx >> 5) & (kInterTabSize - 1));
            const int ky = static_cast<int>((fy >> 5) & (kInterTabSize - 1));
            uint8_t* out = row + static_cast<size_t>(x) * channel;
            if (!bilinear) {
                // A fraction of 16/32 or more moves to the next pixel, so an exact half goes to
                // the higher index here. That index may lie just outside the image, in which case
                // sample() supplies the border.
                const int64_t nx = kx < kInterTabSize / 2 ? sx : sx + 1;
                const int64_t ny = ky < kInterTabSize / 2 ? sy : sy + 1;
                for (int k = 0; k < channel; ++k) out[k] = static_cast<uint8_t>(sample(nx, ny, k));
                continue;
            }
            const short* wt = &weights[(ky * kInterTabSize + kx) * 4];
            // With all four neighbours inside the image, the pixels are read directly without a
            // bounds test for each. The last row and column must take the other branch, because sx
            // + 1 or sy + 1 would be outside.
            if (sx >= 0 && sy >= 0 && sx < src_w - 1 && sy < src_h - 1) {
                const uint8_t* p0 = src + static_cast<size_t>(sy) * src_stride + static_cast<size_t>(sx) * channel;
                const uint8_t* p1 = p0 + src_stride;
                for (int k = 0; k < channel; ++k) {
                    const int v = wt[0] * p0[k] + wt[1] * p0[k + channel] + wt[2] * p1[k] + wt[3] * p1[k + channel];
                    // 16384 is half of 32768, so the shift rounds to nearest. The capped weight
                    // does no harm at full brightness: (255 * 32767 + 16384) >> 15 is still 255.
                    out[k] = ClampToByte((v + 16384) >> 15);
                }
            } else {
                for (int k = 0; k < channel; ++k) {
                    const int v = wt[0] * sample(sx, sy, k) + wt[1] * sample(sx + 1, sy, k) +
                                  wt[2] * sample(sx, sy + 1, k) + wt[3] * sample(sx + 1, sy + 1, k);
                    out[k] = ClampToByte((v + 16384) >> 15);
                }
            }
        }
    }
}

void WarpAffineYUV(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                   const float (*transform)[3], float border_val, bool bilinear) {
    // An image takes one and a half times its luma size: 4 x 4 pixels make 16 luma and 8 chroma
    // bytes, 24 in all. Batch images follow each other at this distance.
    const size_t src_image = static_cast<size_t>(src_w) * src_h * 3 / 2;
    const size_t dst_image = static_cast<size_t>(w) * h * 3 / 2;
    for (int b = 0; b < batch; ++b) {
        const uint8_t* s = src + b * src_image;
        uint8_t* d = dst + b * dst_image;
        WarpAffinePlane(s, src_w, src_h, 1, d, w, h, transform, border_val, bilinear);
        WarpAffinePlane(s + static_cast<size_t>(src_w) * src_h, src_w / 2, src_h / 2, 2, d + static_cast<size_t>(w) * h,
                        w / 2, h / 2, transform, border_val, bilinear);
    }
}

}  // namespace

void ResizeBilinearImpl(const uint8_t* src, int src_w, int src_h, int src_stride, uint8_t* dst, int w, int h,
                        int stride, int channel) {
    int* buf = nullptr;
    GetResizeBuf(src_w, src_h, w, h, channel, &buf);
    // Without a table the function returns with the destination untouched, and the caller gets no
    // error.
    if (!buf) {
        return;
    }
    // The single buffer holds w column offsets, h row offsets, then two short weights per column
    // and two per row. Column offsets are in bytes, already multiplied by the channel count, which
    // is why the right neighbour is at sx + channel; row offsets count rows.
    const int* xofs = buf;
    const int* yofs = buf + w;
    const short* ialpha = reinterpret_cast<const short*>(yofs + h);
    const short* ibeta = ialpha + 2 * static_cast<size_t>(w);

    const size_t row_size = static_cast<size_t>(w) * channel;
    std::vector<short> rows0(row_size), rows1(row_size);
    // A source one pixel wide or tall maps to index -1 with weight 0 there:
    // that sample is read at 0 instead of before the image.
    for (int y = 0; y < h; ++y) {
        const uint8_t* s0 = src + static_cast<size_t>(std::max(yofs[y], 0)) * src_stride;
        const uint8_t* s1 = src + static_cast<size_t>(yofs[y] + 1) * src_stride;
        for (int x = 0; x < w; ++x) {
            const int sx = xofs[x];
            const int first = std::max(sx, 0);
            const int a0 = ialpha[2 * x];
            const int a1 = ialpha[2 * x + 1];
            for (int k = 0; k < channel; ++k) {
                // Dropping 4 bits makes the horizontal result fit a short: 255 with a full weight
                // of 2048 is 522240, and >> 4 gives 32640.
                rows0[x * channel + k] = static_cast<short>((s0[first + k] * a0 + s0[sx + channel + k] * a1) >> 4);
                rows1[x * channel + k] = static_cast<short>((s1[first + k] * a0 + s1[sx + channel + k] * a1) >> 4);
            }
        }
        const int b0 = ibeta[2 * y];
        const int b1 = ibeta[2 * y + 1];
        uint8_t* out = dst + static_cast<size_t>(y) * stride;
        for (size_t i = 0; i < row_size; ++i) {
            // The vertical pass removes the remaining 18 bits, 16 per product and 2 after the sum,
            // with + 2 for rounding. Two rows of 32640 with weights of 1024 give 510 + 510 + 2 =
            // 1022, and >> 2 returns 255. Merging the shifts would change the low bits.
            out[i] = static_cast<uint8_t>((((b0 * rows0[i]) >> 16) + ((b1 * rows1[i]) >> 16) + 2) >> 2);
        }
    }
    std::free(buf);
}

void ResizeBilinear(const uint8_t* src, int src_w, int src_h, uint8_t* dst, int w, int h, int channel) {
    ResizeBilinearImpl(src, src_w, src_h, src_w * channel, dst, w, h, w * channel, channel);
}

void ResizeBilinearYUV(const uint8_t* src, int src_w, int src_h, uint8_t* dst, int w, int h) {
    ResizeBilinearImpl(src, src_w, src_h, src_w, dst, w, h, w, 1);
    // Chroma pairs are interpolated as two-channel pixels.
    ResizeBilinearImpl(src + static_cast<size_t>(src_w) * src_h, src_w / 2, src_h / 2, src_w / 2 * 2,
                       dst + static_cast<size_t>(w) * h, w / 2, h / 2, w / 2 * 2, 2);
}

void ResizeNearestImpl(const uint8_t* src, int batch, int src_w, int src_h, int src_stride, uint8_t* dst, int w, int h,
                       int stride, int channel) {
    int* buf = nullptr;
    GetResizeBufNearset(src_w, src_h, w, h, channel, &buf);
    if (!buf) {
        return;
    }
    const int* xofs = buf;
    const int* yofs = buf + w;
    // The masks hold one byte per entry, yet the row masks start 4 * w bytes after the column
    // masks, not w. A nonzero mask keeps the tabulated index; zero moves on to the next pixel or
    // row.
    const uint8_t* mask_x = reinterpret_cast<const uint8_t*>(yofs + h);
    const uint8_t* mask_y = mask_x + 4 * static_cast<size_t>(w);

    for (int b = 0; b < batch; ++b) {
        const uint8_t* image = src + static_cast<size_t>(b) * src_h * src_stride;
        uint8_t* out_image = dst + static_cast<size_t>(b) * h * stride;
        for (int y = 0; y < h; ++y) {
            const int sy = yofs[y] + (mask_y[y] ? 0 : 1);
            const uint8_t* s = image + static_cast<size_t>(sy) * src_stride;
            uint8_t* out = out_image + static_cast<size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                const int sx = xofs[x] + (mask_x[x] ? 0 : channel);
                std::memcpy(out + static_cast<size_t>(x) * channel, s + sx, channel);
            }
        }
    }
    std::free(buf);
}

void ResizeNearest(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h, int channel) {
    ResizeNearestImpl(src, batch, src_w, src_h, src_w * channel, dst, w, h, w * channel, channel);
}

void ResizeNearestYUV(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h) {
    const size_t src_image = static_cast<size_t>(src_w) * src_h * 3 / 2;
    const size_t dst_image = static_cast<size_t>(w) * h * 3 / 2;
    // The planes are resized image by image with a batch of 1, because the chroma of one image
    // lies between its luma and the next image, where a luma-only batch step would land.
    for (int b = 0; b < batch; ++b) {
        const uint8_t* s = src + b * src_image;
        uint8_t* d = dst + b * dst_image;
        ResizeNearestImpl(s, 1, src_w, src_h, src_w, d, w, h, w, 1);
        ResizeNearestImpl(s + static_cast<size_t>(src_w) * src_h, 1, src_w / 2, src_h / 2, src_w / 2 * 2,
                          d + static_cast<size_t>(w) * h, w / 2, h / 2, w / 2 * 2, 2);
    }
}

void WarpAffineBilinear(const uint8_t* src, int src_w, int src_h, int channel, uint8_t* dst, int w, int h,
                        const float (*transform)[3], float border_val) {
    WarpAffinePlane(src, src_w, src_h, channel, dst, w, h, transform, border_val, true);
}

void WarpAffineNearest(const uint8_t* src, int src_w, int src_h, int channel, uint8_t* dst, int w, int h,
                       const float (*transform)[3], float border_val) {
    WarpAffinePlane(src, src_w, src_h, channel, dst, w, h, transform, border_val, false);
}

void WarpAffineBilinearYUV(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                           const float (*transform)[3], float border_val) {
    WarpAffineYUV(src, batch, src_w, src_h, dst, w, h, transform, border_val, true);
}

void WarpAffineNearestYUV(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                          const float (*transform)[3], float border_val) {
    WarpAffineYUV(src, batch, src_w, src_h, dst, w, h, transform, border_val, false);
}

uint8_t BorderValueByte(float border_val) {
    if (!(border_val == border_val)) {
        return 0;
    }
    // Clamping comes before the cast to keep it defined. The low byte then wraps instead of
    // saturating: -1.5 truncates to -1 and gives 255.
    const double v = std::trunc(std::min(std::max(static_cast<double>(border_val), double(INT_MIN)), double(INT_MAX)));
    return static_cast<uint8_t>(static_cast<int>(v) & 0xFF);
}

// Position -1 counts because its right or lower neighbour is pixel 0. For w = 4, sx from -1 to 3
// passes, while -2 and 4 have no column inside.
bool CheckDataIsOnBoundary(int64_t sx, int64_t sy, int w, int h) {
    return sx >= -1 && sy >= -1 && sx < w && sy < h;
}

void YUVToBGR(const uint8_t* src, uint8_t* dst, int rows, int width, bool is_nv12) {
    NaiveYUVToBGROrBGRA(src, dst, 3, rows, width, is_nv12);
}

void YUVToBGRA(const uint8_t* src, uint8_t* dst, int rows, int width, bool is_nv12) {
    NaiveYUVToBGROrBGRA(src, dst, 4, rows, width, is_nv12);
}

void BGROrBGRAToGray(const uint8_t* src, uint8_t* dst, int rows, int width, int channel) {
    NaiveBGROrBGRAToGray(src, dst, rows, width, channel);
}

void RGBOrRGBAToGray(const uint8_t* src, uint8_t* dst, int rows, int width, int channel) {
    NaiveRGBOrRGBAToGray(src, dst, rows, width, channel);
}

}  // namespace krni
