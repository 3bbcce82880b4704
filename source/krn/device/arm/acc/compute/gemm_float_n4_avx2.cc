// Built with AVX2 and FMA enabled for this file alone; reached only through
// the dispatch in compute.cc after the processor was checked.
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace krni {

namespace {

// G positions of two adjacent output blocks at once: the low half of each
// accumulator is block o, the high half block o + 1. Source lane m of
// position t sits at s[m*G + t] in each input block row (stride row_step).
template <int G>
inline void PairGroup(float* d0, float* d1, const float* src, const float* w0, const float* w1, long ic4,
                      long row_step, __m256 bias, bool relu) {
    __m256 acc[G];
    for (int t = 0; t < G; ++t) acc[t] = bias;
    for (long b = 0; b < ic4; ++b) {
        const float* s = src + b * row_step;
        for (int m = 0; m < 4; ++m) {
            const __m256 wv = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(w0 + b * 16 + m * 4)),
                                                   _mm_loadu_ps(w1 + b * 16 + m * 4), 1);
            for (int t = 0; t < G; ++t) acc[t] = _mm256_fmadd_ps(_mm256_broadcast_ss(s + m * G + t), wv, acc[t]);
        }
    }
    for (int t = 0; t < G; ++t) {
        // maxps returns its second operand when either is NaN: zero first keeps a NaN.
        const __m256 v = relu ? _mm256_max_ps(_mm256_setzero_ps(), acc[t]) : acc[t];
        _mm_storeu_ps(d0 + t * 4, _mm256_castps256_ps128(v));
        _mm_storeu_ps(d1 + t * 4, _mm256_extractf128_ps(v, 1));
    }
}

// The same for a last, unpaired output block.
template <int G>
inline void SingleGroup(float* d, const float* src, const float* w, long ic4, long row_step, __m128 bias, bool relu) {
    __m128 acc[G];
    for (int t = 0; t < G; ++t) acc[t] = bias;
    for (long b = 0; b < ic4; ++b) {
        const float* s = src + b * row_step;
        for (int m = 0; m < 4; ++m) {
            const __m128 wv = _mm_loadu_ps(w + b * 16 + m * 4);
            for (int t = 0; t < G; ++t) acc[t] = _mm_fmadd_ps(_mm_broadcast_ss(s + m * G + t), wv, acc[t]);
        }
    }
    for (int t = 0; t < G; ++t) _mm_storeu_ps(d + t * 4, relu ? _mm_max_ps(_mm_setzero_ps(), acc[t]) : acc[t]);
}

}  // namespace

void GemmFloatN4Avx2Fma(float* dst, const float* src, const float* weight, long ic4, long dst_step, long oc4,
                        long width, const float* bias, long relu) {
    const long row_step = width * 4;
    const bool clamp = relu != 0;
    long o = 0;
    for (; o + 2 <= oc4; o += 2) {
        const float* w0 = weight + o * ic4 * 16;
        const float* w1 = w0 + ic4 * 16;
        const __m256 b = _mm256_loadu_ps(bias + o * 4);
        float* d0 = dst + o * dst_step;
        float* d1 = d0 + dst_step;
        long j = 0;
        for (; j + 8 <= width; j += 8) PairGroup<8>(d0 + j * 4, d1 + j * 4, src + j * 4, w0, w1, ic4, row_step, b, clamp);
        if (j + 4 <= width) {
            PairGroup<4>(d0 + j * 4, d1 + j * 4, src + j * 4, w0, w1, ic4, row_step, b, clamp);
            j += 4;
        }
        for (; j < width; ++j) PairGroup<1>(d0 + j * 4, d1 + j * 4, src + j * 4, w0, w1, ic4, row_step, b, clamp);
    }
    if (o < oc4) {
        const float* w = weight + o * ic4 * 16;
        const __m128 b = _mm_loadu_ps(bias + o * 4);
        float* d = dst + o * dst_step;
        long j = 0;
        for (; j + 8 <= width; j += 8) SingleGroup<8>(d + j * 4, src + j * 4, w, ic4, row_step, b, clamp);
        if (j + 4 <= width) {
            SingleGroup<4>(d + j * 4, src + j * 4, w, ic4, row_step, b, clamp);
            j += 4;
        }
        for (; j < width; ++j) SingleGroup<1>(d + j * 4, src + j * 4, w, ic4, row_step, b, clamp);
    }
}

}  // namespace krni

#endif  // __AVX2__ && __FMA__
