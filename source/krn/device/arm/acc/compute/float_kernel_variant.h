#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_FLOAT_KERNEL_VARIANT_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_FLOAT_KERNEL_VARIANT_H_

namespace krni {

// The implementations behind the hot float kernels: the tile product
// GEMM_FLOAT_N4 and the panel product GemmFloatPanels (every variant), the common convolution's blocks (AVX2 block
// by block, AVX-512 four blocks at once) and the three-input-channel slide
// (the AVX2 kernel in both wider variants) and the depthwise 3x3 and 5x5 slides (the
// AVX-512 variant; the others run the portable slide). The portable one runs
// anywhere; the wider ones only where the processor has their instructions.
enum class FloatKernelVariant { kPortable, kAvx2Fma, kAvx512 };

// The variant the kernels run now: the forced one, else the widest the
// processor supports (chosen once).
FloatKernelVariant ActiveFloatKernelVariant();

// Makes the kernels run variant (for tests that cover each path); false,
// and nothing changed, when this processor or build lacks it. Not for use
// while another thread runs a network.
bool ForceFloatKernelVariant(FloatKernelVariant variant);

// Back to the automatic choice.
void ResetFloatKernelVariant();

// The AVX2+FMA variant, with GEMM_FLOAT_N4's contract; present only in x86-64
// builds, and only to be called where the processor has both extensions.
// Each output is bias plus the same products in the same order as the
// portable path, each added with one fused multiply-add.
void GemmFloatN4Avx2Fma(float* dst, const float* src, const float* weight, long ic4, long dst_step, long oc4,
                        long width, const float* bias, long relu);

// The AVX-512 variant, likewise: four output blocks by four positions per
// register; the same fused products in the same order as the AVX2 variant,
// so the two give equal results.
void GemmFloatN4Avx512(float* dst, const float* src, const float* weight, long ic4, long dst_step, long oc4,
                       long width, const float* bias, long relu);

// GemmFloatPanels with AVX2 and FMA (two blocks a register, six positions a
// step) and with AVX-512 (four blocks a register, two registers by twelve
// positions a step); the same fused products in the same order.
void GemmFloatPanelsAvx2Fma(float* dst, long dst_step, const float* src, const long* rows, long row_count,
                            long src_w_step, const float* panels, const float* bias, long oc4, long width,
                            int activation);
void GemmFloatPanelsAvx512(float* dst, long dst_step, const float* src, const long* rows, long row_count,
                           long src_w_step, const float* panels, const float* bias, long oc4, long width,
                           int activation);

// The common convolution's block of four output channels with AVX2 and FMA,
// with ConvCommonO4's contract: each output its terms in the order b, fy, fx,
// m, each added with one fused multiply-add.
void ConvCommonO4Avx2Fma(float* dst, const float* src, const float* weight, long width, long src_w_step, long ic4,
                         long src_depth_step, long fw, long fh, long dilate_x_step, long dilate_y_step);

// The AVX-512 common convolution over whole groups of four blocks (block o's
// output at dst + o*dst_block_step, its weights at weight +
// o*weight_block_step), each block as ConvCommonO4Avx2Fma computes it;
// returns how many blocks it did (a multiple of four).
long ConvCommonBlocksAvx512(float* dst, long dst_block_step, const float* src, const float* weight,
                            long weight_block_step, long blocks, long width, long src_w_step, long ic4,
                            long src_depth_step, long fw, long fh, long dilate_x_step, long dilate_y_step);

// The three-input-channel slide with AVX2 and FMA, with GemmFloatSlidewC3's
// contract: each output its terms in the order fy, fx, c, each added with one
// fused multiply-add.
void GemmFloatSlidewC3Avx2Fma(float* dst, const float* src, const float* weight, long width, long src_w_step, long fw,
                              long fh, long dilate_x_step, long dilate_y_step);

// The three-input-channel slide over up to four output blocks a register,
// with GemmFloatSlidewC3Blocks' contract; returns the blocks it did: all of
// them, or 0 for windows of more than 49 taps (left to the caller).
long GemmFloatSlidewC3BlocksAvx512(float* dst, long dst_block_step, const float* src, const float* weight,
                                   long blocks, long width, long src_w_step, long fw, long fh, long dilate_x_step,
                                   long dilate_y_step, const float* bias, int activation);

// The AVX-512 depthwise slides, with ConvDw3x3FloatSlideW's and
// ConvDw5x5FloatSlideW's contract: four positions a register, each output
// its terms in the order fy, fx, each added with one fused multiply-add.
void ConvDw3x3FloatSlideWAvx512(float* dst, const float* const* src_rows, const float* weight, long width);
void ConvDw5x5FloatSlideWAvx512(float* dst, const float* const* src_rows, const float* weight, long width);
// DstTransformInFour6x4Float with AVX-512: four tiles a register, every
// formula evaluated as the portable transform writes it (equal results).
void DstTransform6x4FourTilesAvx512(const float* src, long src_step, float* dst, long dst_step, const float* bias,
                                    int activation);

// DepthwiseConv3x3's float region at stride 2 without dilation (src_w_step
// 8, dilate_x_step 4), four positions a register, each output its terms in
// the order fy, fx with one fused multiply-add each. Reads no input column
// past the last window's.
void DepthwiseConv3x3S2Avx512(float* dst, const float* src, const float* weight, long width, long dilate_y_step,
                              long height, long src_h_step, long dst_h_step);
// ConvDwFloatSlideWBias with AVX-512: the slide above, then bias and activation.
void ConvDwFloatSlideWBiasAvx512(long k, float* dst, const float* const* src_rows, const float* weight, long width,
                                 const float* bias, int activation);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_FLOAT_KERNEL_VARIANT_H_
