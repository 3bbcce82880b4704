#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_COMPUTE_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_COMPUTE_H_

#include <cstddef>

#include "krn/utils/bfp16.h"
#include "krn/utils/half.h"

// Float and bfloat16 kernels on NC4HW4 blocks (four channel lanes per
// position). Counts and steps are in elements, never bytes. Templates take T =
// float or bfp16_struct for activations; weights, biases and scales stay
// float and hold up4(channels) values. Bfloat16 values are widened on load,
// computed in float and truncated on store, once per output unless stated.
// Sums start at 0 and add their terms in the order given; that order fixes
// the float results.

namespace krni {

// ---- post-operations, in place on oc4 blocks of area positions -------------

// x + bias.
template <typename T>
void PostAddBias(T* dst, const float* bias, long area, long oc4);
// max(0, x + bias); a NaN stays NaN.
template <typename T>
void PostAddBiasRelu(T* dst, const float* bias, long area, long oc4);
// min(6, max(0, x + bias)); a NaN stays NaN.
template <typename T>
void PostAddBiasRelu6(T* dst, const float* bias, long area, long oc4);
// y = x + bias (bias may be null); y * (1 / (1 + expf(-y))). Tacc is float;
// both values of the fast flag compute the same.
template <typename T, typename Tacc, bool fast>
void PostAddBiasSwish(T* dst, const float* bias, long area, long oc4);
// Upper bound only: min(x, v) over count Float4 values; a NaN stays NaN.
template <typename T>
void PostClap(T* dst, long count, float v);

// ---- convolution micro-kernels ---------------------------------------------

// One block of four output channels for width positions of a row:
// dst[x*4+l] = sum over b < ic4, fy, fx, m < 4 of
//   src[x*src_w_step + b*src_depth_step + fy*dilate_y_step + fx*dilate_x_step + m]
//   * weight[((b*fh + fy)*fw + fx)*16 + m*4 + l]. No bias.
template <typename T, typename Tacc>
void ConvCommonO4(T* dst, const T* src, const float* weight, long width, long src_w_step, long ic4, long src_depth_step,
                  long fw, long fh, long dilate_x_step, long dilate_y_step);

// ConvCommonO4 for `blocks` blocks of four output channels: block o writes
// dst + o*dst_block_step with the weights at weight + o*weight_block_step.
template <typename T>
void ConvCommonBlocks(T* dst, long dst_block_step, const T* src, const float* weight, long weight_block_step,
                      long blocks, long width, long src_w_step, long ic4, long src_depth_step, long fw, long fh,
                      long dilate_x_step, long dilate_y_step);

// One position of one block: sum over fy, fx of
// src[fy*dilate_y_step + fx*dilate_x_step + l] * weight[fy*weight_y_step + fx*4 + l].
template <typename T>
void DepthwiseUnit(T* dst, const T* src, const float* weight, long fw, long fh, long weight_y_step, long dilate_x_step,
                   long dilate_y_step);
// height x width positions of one block, dense fw x fh weights.
template <typename T>
void DepthwiseConv(T* dst, const T* src, const float* weight, long width, long src_w_step, long fw, long fh,
                   long dilate_x_step, long dilate_y_step, long height, long src_h_step, long dst_h_step);
// The same for a 3x3 kernel (fw and fh must be 3), weights kept in registers.
template <typename T>
void DepthwiseConv3x3(T* dst, const T* src, const float* weight, long width, long src_w_step, long fw, long fh,
                      long dilate_x_step, long dilate_y_step, long height, long src_h_step, long dst_h_step);

// Scatters one source position: dst[fy*dilate_y_step + fx*dilate_x_step + l] +=
// weight[fy*weight_y_step + fx*4 + l] * src[l]. Note: source first.
template <typename T>
void DepthwiseUnitDeconv(const T* src, T* dst, const float* weight, long fw, long fh, long weight_y_step,
                         long dilate_x_step, long dilate_y_step);
// DepthwiseUnitDeconv for x < width with src + x*4, dst + x*dst_w_step.
template <typename T>
void DepthwiseDeconv(const T* src, T* dst, const float* weight, long width, long dst_w_step, long fw, long fh,
                     long dilate_x_step, long dilate_y_step);

// ---- conversions and scale-bias ---------------------------------------------

// 4*count4 values; walks from the last group to the first, so bfp16 -> float
// may run in place. Instances <float, bfp16_struct> and <bfp16_struct, float>.
template <typename Tsrc, typename Tdst>
void FloatConvert(const Tsrc* src, Tdst* dst, long count4);
// Exact widening and truncating narrowing of count values.
void Half2Float(float* dst, const half_float::half* src, size_t count);
void Float2Half(half_float::half* dst, const float* src, size_t count);

// Per channel x * scale + bias over an NC4HW4 plane of ceil4(channel) blocks;
// padding lanes get scale and bias 0. dst null: in place. Allocates two small
// zero-padded copies of scale and bias.
template <typename T>
void ScaleBias(T* data, int channel, int hw, const float* scale, const float* bias, T* dst = nullptr);

}  // namespace krni

// ---- global kernels -----------------------------------------------------------

// Three interleaved input channels per position (images):
// dst[x*4+l] = sum over fy, fx, c < 3 of
//   src[x*src_w_step + fy*dilate_y_step + fx*dilate_x_step + c] * weight[(fy*fw + fx)*12 + c*4 + l].
void GemmFloatSlidewC3(float* dst, const float* src, const float* weight, long width, long src_w_step, long fw, long fh,
                       long dilate_x_step, long dilate_y_step);
// GemmFloatSlidewC3 for `blocks` output blocks (block o at dst +
// o*dst_block_step, its weights at weight + o*fw*fh*12), each output then
// plus bias[o*4 + l] (none when bias is null) and activated (0 none, 1 ReLU,
// 2 ReLU6; a NaN stays NaN). The AVX-512 variant starts each sum at the bias
// instead, so its sums may round differently from the others'.
void GemmFloatSlidewC3Blocks(float* dst, long dst_block_step, const float* src, const float* weight, long blocks,
                             long width, long src_w_step, long fw, long fh, long dilate_x_step, long dilate_y_step,
                             const float* bias, int activation);
// GemmFloatSlidewC3 on bfp16 data: the sum in float, truncated to bfp16 once on store.
void GemmBfp16SlidewC3(krni::bfp16_struct* dst, const krni::bfp16_struct* src, const float* weight, long width,
                       long src_w_step, long fw, long fh, long dilate_x_step, long dilate_y_step);

// Stride-1 depthwise rows: dst[x*4+l] = sum over fy, fx < k of
// src_rows[fy][(x + fx)*4 + l] * weight[(fy*k + fx)*4 + l]; the bfp16 forms
// sum in float and truncate once on store.
void ConvDw3x3FloatSlideW(float* dst, const float* const* src_rows, const float* weight, long width);
void ConvDw3x3Bfp16SlideW(krni::bfp16_struct* dst, const krni::bfp16_struct* const* src_rows, const float* weight,
                          long width);
void ConvDw5x5FloatSlideW(float* dst, const float* const* src_rows, const float* weight, long width);
void ConvDw5x5Bfp16SlideW(krni::bfp16_struct* dst, const krni::bfp16_struct* const* src_rows, const float* weight,
                          long width);
// ConvDw3x3FloatSlideW (k = 3) or ConvDw5x5FloatSlideW (k = 5), then each
// output plus bias[l] (none when bias is null) and activated (0 none, 1 ReLU,
// 2 ReLU6; a NaN stays NaN) before it is stored.
void ConvDwFloatSlideWBias(long k, float* dst, const float* const* src_rows, const float* weight, long width,
                           const float* bias, int activation);

// Scatters width source positions into one block of four output channels:
// d = sum over b < ic4, m < 4 of src[x*4 + b*src_depth_step + m] *
// weight[((fy*fw + fx)*ic4 + b)*16 + m*4 + l], added to
// dst[x*dst_w_step + fy*dilate_y_step + fx*dilate_x_step + l].
void DeconvFloatO4(float* dst, const float* src, const float* weight, long width, long dst_w_step, long ic4,
                   long src_depth_step, long fw, long fh, long dilate_x_step, long dilate_y_step);

// Tile product: for each output block o < oc4, accumulators start at
// bias[o*4..] and add sum over b < ic4, m < 4 of src(b, j, m) * W[b][m][l]
// (weight + o*ic4*16 + b*16 + m*4 + l). Block b of the source starts at
// src + b*width*4 with the positions in groups: 8 lane-major (m*8 + j) while
// 8 remain, then 4 lane-major, then single positions. Stores at
// dst + o*dst_step + j*4, clamped at 0 when relu is non-zero.
void GEMM_FLOAT_N4(float* dst, const float* src, const float* weight, long ic4, long dst_step, long oc4, long width,
                   const float* bias, long relu);
void GEMM_BFP16_N4(krni::bfp16_struct* dst, const krni::bfp16_struct* src, const float* weight, long ic4, long dst_step,
                   long oc4, long width, const float* bias, long relu);

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_COMPUTE_H_
