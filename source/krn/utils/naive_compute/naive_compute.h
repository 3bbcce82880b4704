#ifndef KRN_UTILS_NAIVE_COMPUTE_NAIVE_COMPUTE_H_
#define KRN_UTILS_NAIVE_COMPUTE_NAIVE_COMPUTE_H_

#include <cstdint>
#include <vector>

#include "krn/core/common.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/half.h"
#include "krn/utils/naive_compute/float2int8.h"

// Portable reference kernels on dense NCHW (NCDHW) data. They keep no state,
// allocate nothing and trust their caller for sizes and parameters. Float
// results follow a fixed summation order, so an independent loop that keeps it
// gives identical values.
//
// Per-channel arrays travel with a length: a length of 1 means one value for
// every channel. Bfloat16 data is widened to float for arithmetic and narrowed
// back by truncation. Fused activation codes: 1 ReLU, 2 ReLU6 (int8: clipped
// to a per-channel limit), 256 x * sigmoid(x); int8 kernels know only 1 and 2.
// ReLU, ReLU6 and maxima keep NaN (krn/utils/nan_rule.h).
// Fusion type 1 adds a second input before the activation, 2 after it.

namespace krni {

// ---- pooling ---------------------------------------------------------------
// Pool type 0 is maximum, any other value average. The output dims must hold
// the pooled sizes. Windows are cut at the input border; a window without any
// input cell yields 0; a NaN makes its float window's maximum NaN.

// Instances: <float, float>, <bfp16_struct, float>, <int8_t, int>.
template <typename T, typename Tacc>
void NaivePooling(const T* input, T* output, DimsVector dims_input, DimsVector dims_output, int stride_y, int stride_x,
                  int kernel_y, int kernel_x, int pad_y, int pad_x, int pool_type);

// Instances: <float, float>, <bfp16_struct, float>, <int8_t, int>.
template <typename T, typename Tacc>
void NaivePooling3D(const T* input, T* output, DimsVector dims_input, DimsVector dims_output, int stride_d,
                    int stride_h, int stride_w, int kernel_d, int kernel_h, int kernel_w, int pad_d, int pad_h,
                    int pad_w, int pool_type);

// Average only (pool type 1); other pool types leave the output untouched.
// Dims of three entries are (planes, H, W). Instance: <float, float>.
template <typename T, typename Tacc>
void NaiveAdaptivePooling(const T* input, T* output, DimsVector dims_input, DimsVector dims_output, int pool_type);

// ---- convolution -----------------------------------------------------------
// Weights [oc][ic of the group][k...]; bias per output channel (float for the
// float and bfloat16 forms, int32 for int8), null for none. Bfloat16 forms read
// float weights and bias. The extras after the activation type are read only
// by the int8 forms.

// The fused activation of the float forms; other codes leave x unchanged.
float ConvActivation(float x, int activation_type);

// Instances: <float, float, float, float>, <bfp16_struct, float, float, bfp16_struct>,
// <int8_t, int8_t, int, int8_t>.
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConv(const void* input, void* output, const void* weight, const void* bias, DimsVector dims_input,
               DimsVector dims_output, int stride_y, int stride_x, int kernel_y, int kernel_x, int pad_y, int pad_x,
               int group, int dilation, int activation_type, const float* scale, int scale_len, const int8_t* relu6_max,
               int relu6_max_len, int fusion_type, const void* add_input, const float* add_scale);

// Int8 with zero points: taps outside the input are skipped. Instance:
// <int8_t, int8_t, int, int8_t>.
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConvBias(const void* input, void* output, const void* weight, const void* bias, DimsVector dims_input,
                   DimsVector dims_output, int stride_y, int stride_x, int kernel_y, int kernel_x, int pad_y, int pad_x,
                   int group, int dilation, int activation_type, const float* scale, int scale_len,
                   const int8_t* weight_zero_point, int weight_zero_point_len, const int8_t* input_zero_point,
                   int input_zero_point_len, const int8_t* output_zero_point, int output_zero_point_len,
                   const int8_t* relu6_max, int relu6_max_len, int fusion_type, const void* add_input,
                   const float* add_scale, const int8_t* add_zero_point);

// Int8 with zero points, every tap visited: padding taps read the input zero
// point and the caller's per-output-channel correction is added (a null
// correction gives the form above).
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConvBias(const void* input, void* output, const void* weight, const void* bias, DimsVector dims_input,
                   DimsVector dims_output, int stride_y, int stride_x, int kernel_y, int kernel_x, int pad_y, int pad_x,
                   int group, int dilation, int activation_type, const float* scale, int scale_len,
                   const int8_t* weight_zero_point, int weight_zero_point_len, const int8_t* input_zero_point,
                   int input_zero_point_len, const int8_t* output_zero_point, int output_zero_point_len,
                   const int32_t* correction, const int8_t* relu6_max, int relu6_max_len, int fusion_type,
                   const void* add_input, const float* add_scale, const int8_t* add_zero_point);

// On (N, C, L). Instance: <float, float, float, float>; the extras are not read.
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConv1D(const void* input, void* output, const void* weight, const void* bias, DimsVector dims_input,
                 DimsVector dims_output, int stride, int kernel, int pad, int group, int dilation, int activation_type,
                 const float* scale, int scale_len, int fusion_type, const void* add_input, const float* add_scale);

// On (N, C, D, H, W). Instances as NaiveConv; the int8 form has no clipped
// ReLU branch.
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConv3D(const void* input, void* output, const void* weight, const void* bias, DimsVector dims_input,
                 DimsVector dims_output, int stride_d, int stride_h, int stride_w, int kernel_d, int kernel_h,
                 int kernel_w, int pad_d, int pad_h, int pad_w, int group, int dilation_d, int dilation_h,
                 int dilation_w, int activation_type, const float* scale, int scale_len, int fusion_type,
                 const void* add_input, const float* add_scale);

// ---- fully connected -------------------------------------------------------
// K = all input dims but the batch; output (N, O) from output dims [0], [1].

// Instances: <float> and <bfp16_struct> (bias stays float).
template <typename T>
void NaiveFC(const T* input, T* output, const T* weight, const float* bias, DimsVector dims_input,
             DimsVector dims_output);

void NaiveFC(const int8_t* input, int8_t* output, const int8_t* weight, const float* scale, int scale_len,
             const int32_t* bias, DimsVector dims_input, DimsVector dims_output);

// Input zero points are per input channel: element k belongs to channel
// k / Count(dims_input, 2).
void NaiveFCBias(const int8_t* input, int8_t* output, const int8_t* weight, const float* scale, int scale_len,
                 const int32_t* bias, const int8_t* weight_zero_point, const int8_t* input_zero_point,
                 const int8_t* output_zero_point, int weight_zero_point_len, int input_zero_point_len,
                 int output_zero_point_len, DimsVector dims_input, DimsVector dims_output);

// ---- data movement ---------------------------------------------------------

// output[i] = input[sum_j coord_j(i) * input_step[order[j]]], coordinates taken
// along the output dims, last axis fastest. output_step is not read.
// Instances: <float>, <int8_t>, <half_float::half>, <int32_t>, <int64_t>.
template <typename T>
void NaivePermute(int count, DimsVector dims, const T* input, const std::vector<int>& order,
                  const std::vector<int>& input_step, const std::vector<int>& output_step, int num_axes, T* output);

// Sizes are those of the tensor with more channels. forward != 0 moves
// channels to space; mode 0 or 1 picks the channel mapping, any other mode is
// refused with a log line and writes nothing.
void NaiveReorg(const float* input, int width, int height, int channel, int batch, int stride, int forward, int mode,
                float* output);

// ---- quantisation ----------------------------------------------------------
// Channel from dims[1], plane size Count(dims, 2); a zero scale quantises to 0.

void NaiveQuant(const float* input, const float* scale, int scale_len, int8_t* output, DimsVector dims);
void NaiveDequant(const int8_t* input, const float* scale, int scale_len, float* output, DimsVector dims);
void NaiveQuantBias(const float* input, const float* scale, const int8_t* zero_point, int scale_len, int8_t* output,
                    DimsVector dims);
void NaiveDequantBias(const int8_t* input, const float* scale, const int8_t* zero_point, int scale_len, float* output,
                      DimsVector dims);

// ---- colour ----------------------------------------------------------------
// Interleaved 8-bit pixels without row padding; channels 3 or 4.

void NaiveColorToGray(const uint8_t* src, uint8_t* dst, int height, int width, int channel, bool bgr_order);
void NaiveBGROrBGRAToGray(const uint8_t* src, uint8_t* dst, int height, int width, int channel);
void NaiveRGBOrRGBAToGray(const uint8_t* src, uint8_t* dst, int height, int width, int channel);

// NV12 (nv12 true, UV pairs) or NV21 to BGR (channel 3) or BGRA (channel 4).
// Only whole 2x2 blocks are converted: with an odd height or width the last
// row or column is left untouched and nothing past either plane is read.
void NaiveYUVToBGROrBGRA(const uint8_t* yuv, uint8_t* bgr, int channel, int height, int width, bool nv12);
void NaiveYUVToBGROrBGRALoop(const uint8_t* y0, const uint8_t* y1, const uint8_t* uv, uint8_t* out0, uint8_t* out1,
                             int width, bool nv12, int channel);

}  // namespace krni

#endif  // KRN_UTILS_NAIVE_COMPUTE_NAIVE_COMPUTE_H_
