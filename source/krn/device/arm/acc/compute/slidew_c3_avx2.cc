// Built with AVX2 and FMA enabled for this file alone; reached only through
// the dispatch in compute.cc after the processor was checked.
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace krni {

namespace {

// G neighbouring positions share every weight load; each accumulator adds
// its terms in the order fy, fx, c, each with one fused multiply-add of the
// broadcast source value.
template <int G>
inline void Positions(float* dst, const float* src, const float* weight, long src_w_step, long fw, long fh,
                      long dilate_x_step, long dilate_y_step) {
    __m128 acc[G];
    for (int t = 0; t < G; ++t) acc[t] = _mm_setzero_ps();
    for (long fy = 0; fy < fh; ++fy) {
        for (long fx = 0; fx < fw; ++fx) {
            const float* s = src + fy * dilate_y_step + fx * dilate_x_step;
            const float* w = weight + (fy * fw + fx) * 12;
            const __m128 w0 = _mm_loadu_ps(w), w1 = _mm_loadu_ps(w + 4), w2 = _mm_loadu_ps(w + 8);
            for (int t = 0; t < G; ++t) {
                const float* st = s + t * src_w_step;
                acc[t] = _mm_fmadd_ps(_mm_broadcast_ss(st), w0, acc[t]);
                acc[t] = _mm_fmadd_ps(_mm_broadcast_ss(st + 1), w1, acc[t]);
                acc[t] = _mm_fmadd_ps(_mm_broadcast_ss(st + 2), w2, acc[t]);
            }
        }
    }
    for (int t = 0; t < G; ++t) _mm_storeu_ps(dst + t * 4, acc[t]);
}

}  // namespace

void GemmFloatSlidewC3Avx2Fma(float* dst, const float* src, const float* weight, long width, long src_w_step, long fw,
                              long fh, long dilate_x_step, long dilate_y_step) {
    long x = 0;
    for (; x + 8 <= width; x += 8)
        Positions<8>(dst + x * 4, src + x * src_w_step, weight, src_w_step, fw, fh, dilate_x_step, dilate_y_step);
    for (; x < width; ++x)
        Positions<1>(dst + x * 4, src + x * src_w_step, weight, src_w_step, fw, fh, dilate_x_step, dilate_y_step);
}

}  // namespace krni

#endif  // __AVX2__ && __FMA__
