#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_WINOGRAD_FUNCTION_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_WINOGRAD_FUNCTION_H_

// Winograd transforms of the 3x3 convolution for F(2x2, 3x3) (4x4 input
// tiles) and F(4x4, 3x3) (6x6 input tiles), one Float4 of channel lanes per
// tile element. Transformed tiles are float; the BFP16 forms read or write
// bfloat16 activations. Each formula is evaluated as written below, which
// fixes the float rounding.

namespace krni {

// 3x3 filters [out_channel][in_channel][3][3] -> U = G k G^T stored, for tile
// position pos = r*n + c, at pos*(oc4*ic4*16) + (o/4)*(ic4*16) + (i/4)*16 +
// (i%4)*4 + o%4 (the N4 tile kernel's weight layout per position). Slots of
// padding channels are not written: pass a zero-filled dst. kernel_size is
// not read.
void WeightTransform4x4(const float* src, float* dst, int kernel_size, int in_channel, int out_channel);
void WeightTransform6x6(const float* src, float* dst, int kernel_size, int in_channel, int out_channel);

// V = B^T d B of the tile whose element (y, x) is the Float4 at
// src + y*h_stride + x*w_stride (strides in source elements); V[r][c] goes to
// dst + (r*n + c)*4 as floats.
void SrcTransformInOne4x4Float(const void* src, void* dst, int w_stride, int h_stride);
void SrcTransformInOne6x6Float(const void* src, void* dst, int w_stride, int h_stride);
void SrcTransformInOne4x4BFP16(const void* src, void* dst, int w_stride, int h_stride);
void SrcTransformInOne6x6BFP16(const void* src, void* dst, int w_stride, int h_stride);

// Y = A^T m A of the float tile whose element (r, c) is at
// src + (r*n + c)*src_step; output rows y < rows are written, Y[y][x] at
// dst + y*dst_step + x*4, as activation(Y[y][x] + bias) in float: bias the
// four lanes of the block (null: none, not added), activation 0 none,
// 1 ReLU, 2 ReLU6 (a NaN stays NaN), each rounded as the post pass does it.
void DstTransformInOne4x2Float(const void* src, void* dst, int src_step, int dst_step, int rows, const float* bias,
                               int activation);
void DstTransformInOne6x4Float(const void* src, void* dst, int src_step, int dst_step, int rows, const float* bias,
                               int activation);
void DstTransformInOne4x2BFP16(const void* src, void* dst, int src_step, int dst_step, int rows, const float* bias,
                               int activation);
void DstTransformInOne6x4BFP16(const void* src, void* dst, int src_step, int dst_step, int rows, const float* bias,
                               int activation);

// DstTransformInOne6x4Float of four tiles side by side, all four output
// rows: tile q's element (r, c) at src + (r*6 + c)*src_step + q*4, its
// Y[y][x] to dst + y*dst_step + q*16 + x*4. The same values as four single
// calls. False, and nothing written, where the processor has no wide form.
bool DstTransformInFour6x4Float(const float* src, int src_step, float* dst, int dst_step, const float* bias,
                                int activation);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_WINOGRAD_FUNCTION_H_
