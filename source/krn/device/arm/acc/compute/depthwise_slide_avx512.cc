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

#include "krn/device/arm/acc/compute/activate_avx512.h"

namespace krni {

namespace {

// Four neighbouring positions of one channel block are 16 contiguous floats
// of a packed row, so one load feeds four outputs; the K x K weight blocks
// are broadcast to all four positions once. C registers of four positions
// a step keep C independent chains of K*K fused multiply-adds in flight
// (eight cover the latency of both FMA units for 3x3). Each sum starts at 0
// and adds its terms in the order fy, fx; bias and activation follow.
template <long K, int C>
inline void Step(float* dst, const float* const* src_rows, const __m512* w, long x, __m512 bias, int activation) {
    __m512 acc[C];
#pragma GCC unroll 8
    for (int c = 0; c < C; ++c) acc[c] = _mm512_setzero_ps();
    for (long fy = 0; fy < K; ++fy) {
        const float* r = src_rows[fy] + x * 4;
#pragma GCC unroll 5
        for (long fx = 0; fx < K; ++fx) {
#pragma GCC unroll 8
            for (int c = 0; c < C; ++c)
                acc[c] = _mm512_fmadd_ps(_mm512_loadu_ps(r + fx * 4 + c * 16), w[fy * K + fx], acc[c]);
        }
    }
#pragma GCC unroll 8
    for (int c = 0; c < C; ++c)
        _mm512_storeu_ps(dst + x * 4 + c * 16, ActivateAvx512(_mm512_add_ps(acc[c], bias), activation));
}

template <long K>
void SlideW(float* dst, const float* const* src_rows, const float* weight, long width, const float* bias,
            int activation) {
    constexpr int kChains = K == 3 ? 8 : 4;
    __m512 w[K * K];
    for (long i = 0; i < K * K; ++i) w[i] = _mm512_broadcast_f32x4(_mm_loadu_ps(weight + i * 4));
    const __m512 b = bias ? _mm512_broadcast_f32x4(_mm_loadu_ps(bias)) : _mm512_setzero_ps();
    long x = 0;
    for (; x + 4 * kChains <= width; x += 4 * kChains) Step<K, kChains>(dst, src_rows, w, x, b, activation);
    for (; x + 8 <= width; x += 8) Step<K, 2>(dst, src_rows, w, x, b, activation);
    for (; x + 4 <= width; x += 4) Step<K, 1>(dst, src_rows, w, x, b, activation);
    for (; x < width; ++x) {
        __m128 a = _mm_setzero_ps();
        for (long fy = 0; fy < K; ++fy) {
            const float* r = src_rows[fy] + x * 4;
            for (long fx = 0; fx < K; ++fx)
                a = _mm_fmadd_ps(_mm_loadu_ps(r + fx * 4), _mm512_castps512_ps128(w[fy * K + fx]), a);
        }
        a = _mm_add_ps(a, _mm512_castps512_ps128(b));
        _mm_storeu_ps(dst + x * 4, _mm512_castps512_ps128(ActivateAvx512(_mm512_castps128_ps512(a), activation)));
    }
}

// Stride-2 3x3 rows: input column 2x + fx of four outputs x..x+3 are the even
// or odd positions of two loaded runs of four columns, picked by a
// two-register permute; the third tap's run is the even one moved up by one
// position, whose last column comes from the next run. Each sum starts at 0
// and adds its terms in the order fy, fx.
template <int G>
inline void StrideTwoStep(float* d, const float* const* r, const __m512* w, __m512i even, __m512i odd) {
    __m512 acc[G];
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) acc[g] = _mm512_setzero_ps();
#pragma GCC unroll 3
    for (int fy = 0; fy < 3; ++fy) {
        __m512 e[G + 1], o[G];
#pragma GCC unroll 2
        for (int g = 0; g < G; ++g) {
            const __m512 lo = _mm512_loadu_ps(r[fy] + g * 32), hi = _mm512_loadu_ps(r[fy] + g * 32 + 16);
            e[g] = _mm512_permutex2var_ps(lo, even, hi);
            o[g] = _mm512_permutex2var_ps(lo, odd, hi);
        }
        // Only the first column of the run after the last one is read.
        e[G] = _mm512_maskz_loadu_ps(0x000F, r[fy] + G * 32);
#pragma GCC unroll 2
        for (int g = 0; g < G; ++g) {
            const __m512 shifted = _mm512_castsi512_ps(
                _mm512_alignr_epi32(_mm512_castps_si512(e[g + 1]), _mm512_castps_si512(e[g]), 4));
            acc[g] = _mm512_fmadd_ps(e[g], w[fy * 3], acc[g]);
            acc[g] = _mm512_fmadd_ps(o[g], w[fy * 3 + 1], acc[g]);
            acc[g] = _mm512_fmadd_ps(shifted, w[fy * 3 + 2], acc[g]);
        }
    }
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) _mm512_storeu_ps(d + g * 16, acc[g]);
}

}  // namespace

void DepthwiseConv3x3S2Avx512(float* dst, const float* src, const float* weight, long width, long dilate_y_step,
                              long height, long src_h_step, long dst_h_step) {
    const __m512i even = _mm512_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
    const __m512i odd = _mm512_setr_epi32(4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31);
    __m512 w[9];
    for (int i = 0; i < 9; ++i) w[i] = _mm512_broadcast_f32x4(_mm_loadu_ps(weight + i * 4));
    for (long y = 0; y < height; ++y) {
        const float* row = src + y * src_h_step;
        float* d = dst + y * dst_h_step;
        long x = 0;
        for (; x + 8 <= width; x += 8) {
            const float* r[3] = {row + x * 8, row + x * 8 + dilate_y_step, row + x * 8 + 2 * dilate_y_step};
            StrideTwoStep<2>(d + x * 4, r, w, even, odd);
        }
        for (; x + 4 <= width; x += 4) {
            const float* r[3] = {row + x * 8, row + x * 8 + dilate_y_step, row + x * 8 + 2 * dilate_y_step};
            StrideTwoStep<1>(d + x * 4, r, w, even, odd);
        }
        for (; x < width; ++x) {
            __m128 a = _mm_setzero_ps();
            for (long fy = 0; fy < 3; ++fy) {
                const float* s = row + x * 8 + fy * dilate_y_step;
                for (long fx = 0; fx < 3; ++fx)
                    a = _mm_fmadd_ps(_mm_loadu_ps(s + fx * 4), _mm512_castps512_ps128(w[fy * 3 + fx]), a);
            }
            _mm_storeu_ps(d + x * 4, a);
        }
    }
}

void ConvDw3x3FloatSlideWAvx512(float* dst, const float* const* src_rows, const float* weight, long width) {
    SlideW<3>(dst, src_rows, weight, width, nullptr, 0);
}

void ConvDw5x5FloatSlideWAvx512(float* dst, const float* const* src_rows, const float* weight, long width) {
    SlideW<5>(dst, src_rows, weight, width, nullptr, 0);
}

void ConvDwFloatSlideWBiasAvx512(long k, float* dst, const float* const* src_rows, const float* weight, long width,
                                 const float* bias, int activation) {
    if (k == 3) {
        SlideW<3>(dst, src_rows, weight, width, bias, activation);
    } else {
        SlideW<5>(dst, src_rows, weight, width, bias, activation);
    }
}

}  // namespace krni

#pragma GCC diagnostic pop

#endif  // __AVX512F__
