// The float row kernels that apply bias and activation as they store: the
// widest variant where it has them, else the plain slide and a pass over the
// row while it is still in the cache.
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

namespace {

// Bias (none when null) and activation over one block's row of width positions.
void BiasActivationRow(float* row, const float* bias, long width, int activation) {
    if (activation == 1) {
        krni::PostAddBiasRelu(row, bias, width, 1);
    } else if (activation == 2) {
        krni::PostAddBiasRelu6(row, bias, width, 1);
    } else if (bias) {
        krni::PostAddBias(row, bias, width, 1);
    }
}

}  // namespace

void GemmFloatSlidewC3Blocks(float* dst, long dst_block_step, const float* src, const float* weight, long blocks,
                             long width, long src_w_step, long fw, long fh, long dilate_x_step, long dilate_y_step,
                             const float* bias, int activation) {
    long o = 0;
#if defined(__x86_64__)
    if (krni::ActiveFloatKernelVariant() == krni::FloatKernelVariant::kAvx512)
        o = krni::GemmFloatSlidewC3BlocksAvx512(dst, dst_block_step, src, weight, blocks, width, src_w_step, fw, fh,
                                                dilate_x_step, dilate_y_step, bias, activation);
#endif
    for (; o < blocks; ++o) {
        float* d = dst + o * dst_block_step;
        GemmFloatSlidewC3(d, src, weight + o * fw * fh * 12, width, src_w_step, fw, fh, dilate_x_step, dilate_y_step);
        BiasActivationRow(d, bias ? bias + o * 4 : nullptr, width, activation);
    }
}

void ConvDwFloatSlideWBias(long k, float* dst, const float* const* src_rows, const float* weight, long width,
                           const float* bias, int activation) {
#if defined(__x86_64__)
    if (krni::ActiveFloatKernelVariant() == krni::FloatKernelVariant::kAvx512)
        return krni::ConvDwFloatSlideWBiasAvx512(k, dst, src_rows, weight, width, bias, activation);
#endif
    (k == 3 ? ConvDw3x3FloatSlideW : ConvDw5x5FloatSlideW)(dst, src_rows, weight, width);
    BiasActivationRow(dst, bias, width, activation);
}
