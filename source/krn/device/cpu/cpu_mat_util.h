#ifndef KRN_DEVICE_CPU_CPU_MAT_UTIL_H_
#define KRN_DEVICE_CPU_CPU_MAT_UTIL_H_

#include <cstdint>

namespace krni {

// Pixel kernels of the CPU mat converter on 8-bit images: batch images one
// after another, each height rows of width pixels of `channel` bytes (two-plane
// images: a luma plane, then a half-size plane of interleaved chroma pairs). The
// fixed-point arithmetic is part of the contract: networks were trained on it.
// Callers check the sizes: bilinear resize needs sources of at least 2 x 2
// (two-plane: 4 x 4), nearest of at least 1 x 1 (two-plane: 2 x 2), and
// two-plane images have even sizes.

// Bilinear resize with 11-bit weights; strides in bytes.
void ResizeBilinearImpl(const uint8_t* src, int src_w, int src_h, int src_stride, uint8_t* dst, int w, int h,
                        int stride, int channel);
void ResizeBilinear(const uint8_t* src, int src_w, int src_h, uint8_t* dst, int w, int h, int channel);
void ResizeBilinearYUV(const uint8_t* src, int src_w, int src_h, uint8_t* dst, int w, int h);

// Nearest resize of `batch` consecutive images; ties go to the lower index.
void ResizeNearestImpl(const uint8_t* src, int batch, int src_w, int src_h, int src_stride, uint8_t* dst, int w, int h,
                       int stride, int channel);
void ResizeNearest(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h, int channel);
void ResizeNearestYUV(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h);

// Affine warp of one image; the transform maps source to destination
// coordinates. Pixels whose source neighbourhood misses the image keep the
// border value (truncated to int, low 8 bits).
void WarpAffineBilinear(const uint8_t* src, int src_w, int src_h, int channel, uint8_t* dst, int w, int h,
                        const float (*transform)[3], float border_val);
void WarpAffineNearest(const uint8_t* src, int src_w, int src_h, int channel, uint8_t* dst, int w, int h,
                       const float (*transform)[3], float border_val);
// Both planes of each batch image, each in its own pixel coordinates.
void WarpAffineBilinearYUV(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                           const float (*transform)[3], float border_val);
void WarpAffineNearestYUV(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                          const float (*transform)[3], float border_val);

// A border value as the kernels write it: truncated to int (held inside the
// int range, NaN as 0), low 8 bits; 300.7 gives 44.
uint8_t BorderValueByte(float border_val);

// True when the 2 x 2 neighbourhood at (sx, sy) touches a w x h image.
bool CheckDataIsOnBoundary(int64_t sx, int64_t sy, int w, int h);

// Colour conversions of `rows` rows (two-plane: the chroma plane follows the rows).
void YUVToBGR(const uint8_t* src, uint8_t* dst, int rows, int width, bool is_nv12);
void YUVToBGRA(const uint8_t* src, uint8_t* dst, int rows, int width, bool is_nv12);
void BGROrBGRAToGray(const uint8_t* src, uint8_t* dst, int rows, int width, int channel);
void RGBOrRGBAToGray(const uint8_t* src, uint8_t* dst, int rows, int width, int channel);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_CPU_MAT_UTIL_H_
