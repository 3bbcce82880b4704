// Built with AVX-512F for this file alone; reached only through the dispatch
// in compute.cc after the processor was checked.
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

#if defined(__AVX512F__)

// GCC 12's AVX-512 intrinsics pass an undefined value as the unused merge
// operand and then warn about it in every caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)  // a GCC-only warning
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace krni {

namespace {

// Four output blocks at once: one register holds the 16 channels of one
// position, so each broadcast source lane feeds four blocks. Every output
// adds its terms in the order b, fy, fx, m with one fused multiply-add, as
// the AVX2 block kernel does.
template <int G>
inline void FourBlocks(float* dst, long dst_block_step, const float* src, const float* weight,
                       long weight_block_step, long src_w_step, long ic4, long src_depth_step, long fw, long fh,
                       long dilate_x_step, long dilate_y_step) {
    __m512 acc[G];
    for (int t = 0; t < G; ++t) acc[t] = _mm512_setzero_ps();
    for (long b = 0; b < ic4; ++b) {
        for (long fy = 0; fy < fh; ++fy) {
            for (long fx = 0; fx < fw; ++fx) {
                const float* s = src + b * src_depth_step + fy * dilate_y_step + fx * dilate_x_step;
                const float* w = weight + ((b * fh + fy) * fw + fx) * 16;
                for (int m = 0; m < 4; ++m) {
                    __m512 wv = _mm512_castps128_ps512(_mm_loadu_ps(w + m * 4));
                    wv = _mm512_insertf32x4(wv, _mm_loadu_ps(w + weight_block_step + m * 4), 1);
                    wv = _mm512_insertf32x4(wv, _mm_loadu_ps(w + 2 * weight_block_step + m * 4), 2);
                    wv = _mm512_insertf32x4(wv, _mm_loadu_ps(w + 3 * weight_block_step + m * 4), 3);
                    for (int t = 0; t < G; ++t)
                        acc[t] = _mm512_fmadd_ps(_mm512_set1_ps(s[t * src_w_step + m]), wv, acc[t]);
                }
            }
        }
    }
    for (int t = 0; t < G; ++t) {
        _mm_storeu_ps(dst + t * 4, _mm512_extractf32x4_ps(acc[t], 0));
        _mm_storeu_ps(dst + dst_block_step + t * 4, _mm512_extractf32x4_ps(acc[t], 1));
        _mm_storeu_ps(dst + 2 * dst_block_step + t * 4, _mm512_extractf32x4_ps(acc[t], 2));
        _mm_storeu_ps(dst + 3 * dst_block_step + t * 4, _mm512_extractf32x4_ps(acc[t], 3));
    }
}

}  // namespace

long ConvCommonBlocksAvx512(float* dst, long dst_block_step, const float* src, const float* weight,
                            long weight_block_step, long blocks, long width, long src_w_step, long ic4,
                            long src_depth_step, long fw, long fh, long dilate_x_step, long dilate_y_step) {
    long o = 0;
    for (; o + 4 <= blocks; o += 4) {
        float* d = dst + o * dst_block_step;
        const float* w = weight + o * weight_block_step;
        long x = 0;
        for (; x + 8 <= width; x += 8)
            FourBlocks<8>(d + x * 4, dst_block_step, src + x * src_w_step, w, weight_block_step, src_w_step, ic4,
                          src_depth_step, fw, fh, dilate_x_step, dilate_y_step);
        for (; x < width; ++x)
            FourBlocks<1>(d + x * 4, dst_block_step, src + x * src_w_step, w, weight_block_step, src_w_step, ic4,
                          src_depth_step, fw, fh, dilate_x_step, dilate_y_step);
    }
    return o;
}

}  // namespace krni

#pragma GCC diagnostic pop

#endif  // __AVX512F__
