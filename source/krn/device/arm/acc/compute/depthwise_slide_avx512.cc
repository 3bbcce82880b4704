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

// Four neighbouring positions of one channel block are 16 contiguous floats
// of a packed row, so one load feeds four outputs; the K x K weight blocks
// are broadcast to all four positions once. Eight positions a step keep two
// independent accumulator chains in flight.
template <long K>
void SlideW(float* dst, const float* const* src_rows, const float* weight, long width) {
    __m512 w[K * K];
    for (long i = 0; i < K * K; ++i) w[i] = _mm512_broadcast_f32x4(_mm_loadu_ps(weight + i * 4));
    long x = 0;
    for (; x + 8 <= width; x += 8) {
        __m512 a0 = _mm512_setzero_ps(), a1 = _mm512_setzero_ps();
        for (long fy = 0; fy < K; ++fy) {
            const float* r = src_rows[fy] + x * 4;
            for (long fx = 0; fx < K; ++fx) {
                a0 = _mm512_fmadd_ps(_mm512_loadu_ps(r + fx * 4), w[fy * K + fx], a0);
                a1 = _mm512_fmadd_ps(_mm512_loadu_ps(r + fx * 4 + 16), w[fy * K + fx], a1);
            }
        }
        _mm512_storeu_ps(dst + x * 4, a0);
        _mm512_storeu_ps(dst + x * 4 + 16, a1);
    }
    for (; x + 4 <= width; x += 4) {
        __m512 a = _mm512_setzero_ps();
        for (long fy = 0; fy < K; ++fy) {
            const float* r = src_rows[fy] + x * 4;
            for (long fx = 0; fx < K; ++fx) a = _mm512_fmadd_ps(_mm512_loadu_ps(r + fx * 4), w[fy * K + fx], a);
        }
        _mm512_storeu_ps(dst + x * 4, a);
    }
    for (; x < width; ++x) {
        __m128 a = _mm_setzero_ps();
        for (long fy = 0; fy < K; ++fy) {
            const float* r = src_rows[fy] + x * 4;
            for (long fx = 0; fx < K; ++fx)
                a = _mm_fmadd_ps(_mm_loadu_ps(r + fx * 4), _mm512_castps512_ps128(w[fy * K + fx]), a);
        }
        _mm_storeu_ps(dst + x * 4, a);
    }
}

}  // namespace

void ConvDw3x3FloatSlideWAvx512(float* dst, const float* const* src_rows, const float* weight, long width) {
    SlideW<3>(dst, src_rows, weight, width);
}

void ConvDw5x5FloatSlideWAvx512(float* dst, const float* const* src_rows, const float* weight, long width) {
    SlideW<5>(dst, src_rows, weight, width);
}

}  // namespace krni

#pragma GCC diagnostic pop

#endif  // __AVX512F__
