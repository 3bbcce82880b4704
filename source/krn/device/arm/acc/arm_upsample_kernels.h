#ifndef KRN_DEVICE_ARM_ACC_ARM_UPSAMPLE_KERNELS_H_
#define KRN_DEVICE_ARM_ACC_ARM_UPSAMPLE_KERNELS_H_

#include <cstdint>

// Sampling tables and int8 kernels of the ARM upsample acceleration. Extents
// are (ih, iw) -> (oh, ow); an int8 pixel holds `pixel_bytes` bytes (up4(C)).

namespace krni {

// Two taps along one axis and the weight of the second.
struct UpsampleLinearTap {
    int m0;
    int m1;
    float f;
};

// The float sampling ratio: (s - 1) / (d - 1) with align_corners, else
// s / d; 0 when d < 2.
float UpsampleRatio(int s, int d, bool align_corners);

// Bilinear taps of the float path for d destination indices from s source
// indices: coordinate i * (s - 1) / (d - 1) with align_corners, else
// (i + 0.5) * s / d - 0.5 clamped at 0 (ratio 0 when d < 2); m0 its
// truncation, m1 = m0 + 1 inside the axis, else m0.
void UpsampleLinearTaps(int s, int d, bool align_corners, UpsampleLinearTap* taps);

// The 11-bit weight of a fraction: round(2048 * f), half away from zero,
// saturated to int16.
int16_t UpsampleFixedWeight(float f);

// Taps of the four-byte fixed-point path: the ratio in double, the coordinate
// stored as float, m0 = floor (at least 0, fraction 0 there) and at most
// s - 2 (fraction 1 there), m1 = m0 + 1 (both 0 when s is 1); weights
// (round(2048 (1 - f)), round(2048 f)).
void UpsampleFixedTaps(int s, int d, bool align_corners, int* m0, int16_t* weights);

// Nearest: source index trunc(float(s) / float(d) * i) per destination index.
void UpsampleNearestIndices(int s, int d, int* index);

// int8 nearest of one batch item; with factors each byte k of a pixel
// becomes float2int8(byte * factors[k]).
void UpsampleNearestInt8(const int8_t* src, int8_t* dst, int ih, int iw, int oh, int ow, int pixel_bytes,
                         const int* rows, const int* cols, const float* factors);

// int8 bilinear of one batch item on the float taps: with factors the float
// formula per byte, requantised; without, the fixed-point formula
// (horizontal >> 4, vertical >> 16 each, + 2, >> 2).
void UpsampleBilinearInt8(const int8_t* src, int8_t* dst, int ih, int iw, int oh, int ow, int pixel_bytes,
                          const UpsampleLinearTap* rows, const UpsampleLinearTap* cols, const float* factors);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_UPSAMPLE_KERNELS_H_
