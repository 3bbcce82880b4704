#include "krn/device/arm/arm_mat_util.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "krn/utils/mat_converter_utils.h"

namespace krni {

void MatMemcpy2D(const uint8_t* src, uint8_t* dst, int width, int height, int src_stride, int dst_stride) {
    for (int y = 0; y < height; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * dst_stride, src + static_cast<size_t>(y) * src_stride, width);
    }
}

void MatMemcpy2DWithPadding(const uint8_t* src, uint8_t* dst, int width, int height, int src_stride,
                            int dst_stride, int top, int bottom, int left, int right, uint8_t pad) {
    std::memset(dst, pad, static_cast<size_t>(top) * dst_stride);
    dst += static_cast<size_t>(top) * dst_stride;
    for (int y = 0; y < height; ++y, src += src_stride) {
        std::memset(dst, pad, left);
        std::memcpy(dst + left, src, width);
        std::memset(dst + left + width, pad, right);
        dst += left + width + right;
    }
    std::memset(dst, pad, static_cast<size_t>(bottom) * dst_stride);
}

namespace {

// Per destination index along one axis: the first source sample (times the
// channel count for columns) and the two 11-bit weights. A source of length
// 1 maps to index -1 with weight 0 there: clamp it to 0 (its partner is 0 too).
struct BilinearAxis {
    BilinearAxis(int src_len, int dst_len, int channels) : offset(dst_len), weight(2 * static_cast<size_t>(dst_len)) {
        CalculatePositionAndRatio(dst_len, static_cast<double>(src_len) / dst_len, src_len, channels, offset.data(),
                                  weight.data());
    }
    std::vector<int> offset;
    std::vector<short> weight;
};

// One source row through the horizontal pass: 16-bit values (sum >> 4).
template <int CN>
void HorizontalPass(const uint8_t* row, const BilinearAxis& columns, int w, short* out) {
    for (int x = 0; x < w; ++x) {
        const int sx = columns.offset[x];
        const int a0 = columns.weight[2 * x];
        const int a1 = columns.weight[2 * x + 1];
        const uint8_t* s0 = row + std::max(sx, 0);
        const uint8_t* s1 = row + sx + CN;
        for (int k = 0; k < CN; ++k) {
            out[x * CN + k] = static_cast<short>((s0[k] * a0 + s1[k] * a1) >> 4);
        }
    }
}

template <int CN>
void ResizeBilinearImpl(const uint8_t* src, int batch, int src_w, int src_h, int src_stride, uint8_t* dst, int w,
                        int h, int dst_stride) {
    if (w <= 0 || h <= 0) {
        return;
    }
    const BilinearAxis columns(src_w, w, CN);
    const BilinearAxis rows(src_h, h, 1);
    std::vector<short> buffer0(static_cast<size_t>(w) * CN), buffer1(static_cast<size_t>(w) * CN);
    for (int b = 0; b < batch; ++b) {
        const uint8_t* image = src + static_cast<size_t>(b) * src_h * src_stride;
        short* r0 = buffer0.data();
        short* r1 = buffer1.data();
        int last_sy = -2;
        for (int y = 0; y < h; ++y) {
            const int sy = rows.offset[y];
            if (sy == last_sy + 1) {
                std::swap(r0, r1);
                HorizontalPass<CN>(image + static_cast<size_t>(sy + 1) * src_stride, columns, w, r1);
            } else if (sy != last_sy) {
                HorizontalPass<CN>(image + static_cast<size_t>(std::max(sy, 0)) * src_stride, columns, w, r0);
                HorizontalPass<CN>(image + static_cast<size_t>(sy + 1) * src_stride, columns, w, r1);
            }
            last_sy = sy;
            const int b0 = rows.weight[2 * y];
            const int b1 = rows.weight[2 * y + 1];
            uint8_t* out = dst + (static_cast<size_t>(b) * h + y) * dst_stride;
            for (int i = 0; i < w * CN; ++i) {
                out[i] = static_cast<uint8_t>((((r0[i] * b0) >> 16) + ((r1[i] * b1) >> 16) + 2) >> 2);
            }
        }
    }
}

template <int CN>
void ResizeNearestImpl(const uint8_t* src, int batch, int src_w, int src_h, int src_stride, uint8_t* dst, int w,
                       int h, int dst_stride) {
    if (w <= 0 || h <= 0) {
        return;
    }
    std::vector<int> xofs(w), yofs(h);
    std::vector<unsigned char> xmask(w), ymask(h);
    CalculatePositionAndMask(w, static_cast<double>(src_w) / w, src_w, CN, xofs.data(), xmask.data());
    CalculatePositionAndMask(h, static_cast<double>(src_h) / h, src_h, 1, yofs.data(), ymask.data());
    for (int b = 0; b < batch; ++b) {
        const uint8_t* image = src + static_cast<size_t>(b) * src_h * src_stride;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = image + static_cast<size_t>(yofs[y] + (ymask[y] ? 0 : 1)) * src_stride;
            uint8_t* out = dst + (static_cast<size_t>(b) * h + y) * dst_stride;
            for (int x = 0; x < w; ++x) {
                std::memcpy(out + x * CN, row + xofs[x] + (xmask[x] ? 0 : CN), CN);
            }
        }
    }
}

typedef void (*ResizeImpl)(const uint8_t*, int, int, int, int, uint8_t*, int, int, int);

// Luma plane with the 1-channel kernel, chroma pairs with the 2-channel one.
void ResizeYUV420sp(ResizeImpl luma, ResizeImpl chroma, const uint8_t* src, int batch, int src_w, int src_h,
                    uint8_t* dst, int w, int h) {
    const size_t src_image = static_cast<size_t>(src_w) * src_h * 3 / 2;
    const size_t dst_image = static_cast<size_t>(w) * h * 3 / 2;
    for (int b = 0; b < batch; ++b, src += src_image, dst += dst_image) {
        luma(src, 1, src_w, src_h, src_w, dst, w, h, w);
        chroma(src + static_cast<size_t>(src_w) * src_h, 1, src_w / 2, src_h / 2, src_w / 2 * 2,
               dst + static_cast<size_t>(w) * h, w / 2, h / 2, w / 2 * 2);
    }
}

}  // namespace

#define KRN_ARM_RESIZE_ENTRY(name, impl, cn)                                                       \
    void name(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h) { \
        impl<cn>(src, batch, src_w, src_h, src_w * cn, dst, w, h, w * cn);                       \
    }
KRN_ARM_RESIZE_ENTRY(ResizeBilinearC1, ResizeBilinearImpl, 1)
KRN_ARM_RESIZE_ENTRY(ResizeBilinearC2, ResizeBilinearImpl, 2)
KRN_ARM_RESIZE_ENTRY(ResizeBilinearC3, ResizeBilinearImpl, 3)
KRN_ARM_RESIZE_ENTRY(ResizeBilinearC4, ResizeBilinearImpl, 4)
KRN_ARM_RESIZE_ENTRY(ResizeNearestC1, ResizeNearestImpl, 1)
KRN_ARM_RESIZE_ENTRY(ResizeNearestC2, ResizeNearestImpl, 2)
KRN_ARM_RESIZE_ENTRY(ResizeNearestC3, ResizeNearestImpl, 3)
KRN_ARM_RESIZE_ENTRY(ResizeNearestC4, ResizeNearestImpl, 4)
#undef KRN_ARM_RESIZE_ENTRY

void ResizeBilinearYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h) {
    ResizeYUV420sp(ResizeBilinearImpl<1>, ResizeBilinearImpl<2>, src, batch, src_w, src_h, dst, w, h);
}

void ResizeNearestYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h) {
    ResizeYUV420sp(ResizeNearestImpl<1>, ResizeNearestImpl<2>, src, batch, src_w, src_h, dst, w, h);
}

}  // namespace krni
