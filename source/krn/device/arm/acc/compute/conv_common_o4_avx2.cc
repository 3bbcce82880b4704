// Built with AVX2 and FMA enabled for this file alone; reached only through
// the dispatch in compute.cc after the processor was checked.
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace krni {

namespace {

// G neighbouring positions share every weight load; each accumulator adds its
// terms in the order b, fy, fx, m, each with one fused multiply-add of the
// broadcast source lane.
template <int G>
inline void Positions(float* dst, const float* src, const float* weight, long src_w_step, long ic4,
                      long src_depth_step, long fw, long fh, long dilate_x_step, long dilate_y_step) {
    __m128 acc[G];
    for (int t = 0; t < G; ++t) acc[t] = _mm_setzero_ps();
    for (long b = 0; b < ic4; ++b) {
        for (long fy = 0; fy < fh; ++fy) {
            for (long fx = 0; fx < fw; ++fx) {
                const float* s = src + b * src_depth_step + fy * dilate_y_step + fx * dilate_x_step;
                const float* w = weight + ((b * fh + fy) * fw + fx) * 16;
                for (int m = 0; m < 4; ++m) {
                    const __m128 wv = _mm_loadu_ps(w + m * 4);
                    for (int t = 0; t < G; ++t) acc[t] = _mm_fmadd_ps(_mm_broadcast_ss(s + t * src_w_step + m), wv, acc[t]);
                }
            }
        }
    }
    for (int t = 0; t < G; ++t) _mm_storeu_ps(dst + t * 4, acc[t]);
}

}  // namespace

void ConvCommonO4Avx2Fma(float* dst, const float* src, const float* weight, long width, long src_w_step, long ic4,
                         long src_depth_step, long fw, long fh, long dilate_x_step, long dilate_y_step) {
    long x = 0;
    for (; x + 8 <= width; x += 8)
        Positions<8>(dst + x * 4, src + x * src_w_step, weight, src_w_step, ic4, src_depth_step, fw, fh, dilate_x_step,
                     dilate_y_step);
    if (x + 4 <= width) {
        Positions<4>(dst + x * 4, src + x * src_w_step, weight, src_w_step, ic4, src_depth_step, fw, fh, dilate_x_step,
                     dilate_y_step);
        x += 4;
    }
    for (; x < width; ++x)
        Positions<1>(dst + x * 4, src + x * src_w_step, weight, src_w_step, ic4, src_depth_step, fw, fh, dilate_x_step,
                     dilate_y_step);
}

}  // namespace krni

#endif  // __AVX2__ && __FMA__
