#ifndef PLATFORM_METAL_KERNELS_METAL_MAT_CONVERTER_RECORDS_H_
#define PLATFORM_METAL_KERNELS_METAL_MAT_CONVERTER_RECORDS_H_

// Parameter records of the mat converter's kernels: a wire format shared by
// the kernels and the Metal mat converter, so both include this one
// definition. Flat 32-bit words, no padding. Width, height, channel and batch
// are the mat's dims 3, 2, 1 and 0; size = width * height; slice =
// (channel + 3) / 4.

#include <cstdint>

struct MetalResizeParams {
    int32_t width;  // of the source
    int32_t height;
    int32_t size;
    int32_t channel;
    int32_t slice;
    int32_t batch;
    float scale_w;  // of the resize request; the kernels map by the two sizes
    float scale_h;
    int32_t resized_width;  // of the destination
    int32_t resized_height;
    int32_t type;  // interpolation: 0 nearest, 1 bilinear
};
static_assert(sizeof(MetalResizeParams) == 44, "the resize record is eleven words");

struct MetalCropParams {
    int32_t width;  // of the source
    int32_t height;
    int32_t size;
    int32_t channel;
    int32_t slice;
    int32_t batch;
    int32_t crop_width;
    int32_t crop_height;
    int32_t top_left_x;
    int32_t top_left_y;
};
static_assert(sizeof(MetalCropParams) == 40, "the crop record is ten words");

struct MetalWarpAffineParams {
    int32_t width;  // of the source
    int32_t height;
    int32_t size;
    int32_t channel;
    int32_t slice;
    int32_t batch;
    int32_t resized_width;  // of the destination
    int32_t resized_height;
    // The inverted transform: destination (x, y) samples the source at
    // (m00 x + m01 y + m02, m10 x + m11 y + m12).
    float transform_inv[2][3];
    int32_t interp_type;
    int32_t border_type;
    float border_val;  // on the 0-255 scale
};
static_assert(sizeof(MetalWarpAffineParams) == 68, "the warp record is seventeen words");

// Of the source.
struct MetalCopyParams {
    int32_t width;
    int32_t height;
    int32_t size;
    int32_t channel;
    int32_t slice;
    int32_t batch;
};
static_assert(sizeof(MetalCopyParams) == 24, "the copy record is six words");

// The grey conversion's record is the copy's: the source's six words.
using MetalBGR2GrayParams = MetalCopyParams;

struct MetalCopyMakeBorderParams {
    int32_t width;  // of the source
    int32_t height;
    int32_t channel;
    int32_t batch;
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
    int32_t border_type;
    float border_val;
};
static_assert(sizeof(MetalCopyMakeBorderParams) == 40, "the border record is ten words");

#endif  // PLATFORM_METAL_KERNELS_METAL_MAT_CONVERTER_RECORDS_H_
