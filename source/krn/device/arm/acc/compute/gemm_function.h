#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_GEMM_FUNCTION_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_GEMM_FUNCTION_H_

#include "krn/utils/bfp16.h"

// Matrix products of the ARM-style device: the repacked channel-blocked
// product of the 1x1 convolution (built on the N4 tile kernel) and the packed
// row-major product with 4x8 panels of the inner product, LSTM and matrix
// multiply. Counts are in elements.

namespace krni {

// Block sizes of the repacked product for a plane of pixels, channels
// rounded up to 4 and an element size in bytes; l2_budget in elements.
// a_block (pixels per packed block) comes out a multiple of 8, b_block
// (output channels per chunk) a multiple of 4 and at least 4.
void set_block_size(int& a_block, int& b_block, int l2_budget, int plane, int oc_r4, int ic_r4, int data_bytes);

// dst (NC4HW4, oc4 blocks of width pixels, dst_z_step = 4 * width) =
// weight (oc4 x ic4 tiles of 4x4) * src (NC4HW4) with bias as the starting
// value; activation 1 ReLU, 2 ReLU6, 256 Swish. work_space holds a_block
// packed pixels of ic4 blocks. T = float or bfp16_struct. The two names
// compute the same in the same order; callers pick one by shape.
template <typename T>
void sgemm_repack_lhs(T* dst, T* src, float* weight, int ic4, int oc4, int width, int dst_z_step, int a_block,
                      int b_block, T* work_space, float* bias, int activation_type, bool fast_swish);
template <typename T>
void sgemm_repack_rhs(T* dst, T* src, float* weight, int ic4, int oc4, int width, int dst_z_step, int a_block,
                      int b_block, T* work_space, float* bias, int activation_type, bool fast_swish);

// Panels of four output blocks for GemmFloatPanels: element (o, r, m, l) of
// a weight of `rows` input rows of four lanes per output block (weight +
// o*rows*16 + r*16 + m*4 + l, o < oc4: the tile kernel's layout, or the
// common GOIHW16 one with r = (b*kh + fy)*kw + fx) goes to
// (o/4)*rows*64 + r*64 + m*16 + (o%4)*4 + l. panels holds
// up4(oc4)*rows*16 floats; blocks of a partial last panel are left as they
// are (pass a zero-filled buffer).
void PackGemmPanels(const float* weight, float* panels, long rows, long oc4);

// The float product of the 1x1, common and Winograd convolutions, straight
// from NC4HW4 data (no packing of the source): input row r of position j
// holds its four lanes at src + row_offsets[r] + j*src_w_step (an input
// block for a 1x1 layer, an input block under one tap for a window). For
// output block o < oc4 and position j < width, dst[o*dst_step + j*4 + l] =
// activation(bias[o*4 + l] (0 when bias is null) plus, over r < rows then
// m < 4, source lane m of row r * panel(o, r, m, l)); activation 0 none,
// 1 ReLU, 2 ReLU6 (a NaN stays NaN). The wide variants add each term with
// one fused multiply-add. Reads no bias past block oc4 - 1 and writes no
// other block.
void GemmFloatPanels(float* dst, long dst_step, const float* src, const long* row_offsets, long rows,
                     long src_w_step, const float* panels, const float* bias, long oc4, long width, int activation);

// GEMM_FLOAT_N4 (float) or GEMM_BFP16_N4 (bfp16) with the same arguments.
template <typename T>
void GEMM_FUNC(T* dst, const T* src, const float* weight, int ic4, int dst_step, int oc4, int width, float* bias,
               long relu);

// Row panels of a (row-major, row stride lda): full panels of 12 or 4 rows,
// element (row 12P + r or 4P + r, column t) at P*R*k + t*R + r; PackA_1 takes
// every row, (r, t) at r*k + t.
void PackA_12(int m, int k, const float* a, int lda, float* packed);
void PackA_4(int m, int k, const float* a, int lda, float* packed);
void PackA_1(int m, int k, const float* a, int lda, float* packed);
// Column panels of 8: (t, 8q + s) at q*8*k + t*8 + s; lanes past n are 0.
void PackB_8(int k, int n, const float* b, int ldb, float* packed);

// c += a * b over full row panels (12, 4 or 1 rows; rows of a partial panel
// untouched) and column panels of 8 (the last one partial), adding the k
// terms in order directly onto c, which the caller pre-fills.
void Kernel_12x8(int m, int n, int k, const float* packed_a, const float* packed_b, float* c, int ldc);
void Kernel_4x8(int m, int n, int k, const float* packed_a, const float* packed_b, float* c, int ldc);
void Kernel_1x8(int m, int n, int k, const float* packed_a, const float* packed_b, float* c, int ldc);

// c (m x n) += a (m x k) * b (k x n). pack_a holds m * k floats. PackA takes
// b already packed by PackB_8 (ldb not read); PackAB packs b into pack_b
// (up8(n) * k floats) first.
void GemmFloatPackA(int m, int n, int k, const float* a, float* pack_a, int lda, const float* b, int ldb, float* c,
                    int ldc);
void GemmFloatPackAB(int m, int n, int k, const float* a, float* pack_a, int lda, const float* b, float* pack_b,
                     int ldb, float* c, int ldc);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_GEMM_FUNCTION_H_
