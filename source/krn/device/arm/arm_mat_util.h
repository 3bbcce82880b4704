#ifndef KRN_DEVICE_ARM_ARM_MAT_UTIL_H_
#define KRN_DEVICE_ARM_ARM_MAT_UTIL_H_

#include <cstdint>

// 8-bit image kernels of the ARM mat converter. Interleaved images are rows of
// width x channels bytes; a batch is its images one after another. YUV 4:2:0
// semi-planar images (NV12/NV21 alike) are a luma plane of w x h bytes and an
// interleaved chroma plane of (w/2) x (h/2) byte pairs. The fixed-point
// arithmetic is the contract (bit-exact across builds): 11-bit resize weights
// with a 16-bit intermediate row, 15-bit warp weights on 10-bit coordinates
// with 5-bit fractions. Callers check sizes and types; the per-call tables
// are std::vectors (std::bad_alloc when they cannot be had).

namespace krni {

// height rows of width bytes, each side advancing by its own stride.
void MatMemcpy2D(const uint8_t* src, uint8_t* dst, int width, int height, int src_stride, int dst_stride);
// As MatMemcpy2D into a destination framed by top and bottom rows and left and
// right bytes of `pad` (left + width + right must be the destination stride).
void MatMemcpy2DWithPadding(const uint8_t* src, uint8_t* dst, int width, int height, int src_stride,
                            int dst_stride, int top, int bottom, int left, int right, uint8_t pad);

// Bilinear resize of every image of the batch. A source of width or height 1
// gives that row or column's values.
void ResizeBilinearC1(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
void ResizeBilinearC2(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
void ResizeBilinearC3(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
void ResizeBilinearC4(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
void ResizeBilinearYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
// Nearest resize: the mapped position's fraction up to one half takes the lower index.
void ResizeNearestC1(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
void ResizeNearestC2(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
void ResizeNearestC3(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
void ResizeNearestC4(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);
void ResizeNearestYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);

// Affine warps; the transform maps source to destination coordinates (pixel
// indices, no half-pixel offset). Pixels whose 2 x 2 neighbourhood misses the
// source keep the border byte (the value truncated toward zero, low 8 bits);
// the bilinear edge pixels blend with the border value itself.
void WarpAffineBilinearC1(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                          const float (*transform)[3], float border_val);
void WarpAffineBilinearC2(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                          const float (*transform)[3], float border_val);
void WarpAffineBilinearC3(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                          const float (*transform)[3], float border_val);
void WarpAffineBilinearC4(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                          const float (*transform)[3], float border_val);
void WarpAffineBilinearYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                                const float (*transform)[3], float border_val);
void WarpAffineNearestC1(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                         const float (*transform)[3], float border_val);
void WarpAffineNearestC2(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                         const float (*transform)[3], float border_val);
void WarpAffineNearestC3(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                         const float (*transform)[3], float border_val);
void WarpAffineNearestC4(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                         const float (*transform)[3], float border_val);
void WarpAffineNearestYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                               const float (*transform)[3], float border_val);

// The warp's 32 x 32 cells of (w00, w01, w10, w11), summing to 32768 (cell
// (0, 0) is (32767, 0, 0, 0)); built once, read-only afterwards.
const int16_t* WarpAffineInterTable();

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ARM_MAT_UTIL_H_
