// Built with AVX2 and FMA enabled for this file alone; reached only through
// the dispatch in gemm_function.cc after the processor was checked.
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace krni {

namespace {

inline __m256 Activate(__m256 v, int activation) {
    // Zero first: a NaN stays NaN.
    if (activation != 0) v = _mm256_max_ps(_mm256_setzero_ps(), v);
    if (activation == 2) v = _mm256_min_ps(_mm256_set1_ps(6.0f), v);
    return v;
}

// N positions of one panel of 16 output channels as two registers of two
// blocks each: 2N accumulators, two weight rows per input channel and one
// broadcast per position.
template <int N>
inline void Tile(float* dst, long dst_step, const float* src, const long* rows, long row_count, long src_w_step,
                 const float* w, const float* bias, long blocks, int activation) {
    __m256 acc[2][N];
#pragma GCC unroll 16
    for (int v = 0; v < 2; ++v) {
        // Blocks past the last are not read: the bias holds up4(oc) values.
        __m256 b = _mm256_setzero_ps();
        if (bias && 2 * v < blocks) {
            b = _mm256_castps128_ps256(_mm_loadu_ps(bias + v * 8));
            if (2 * v + 1 < blocks) b = _mm256_insertf128_ps(b, _mm_loadu_ps(bias + v * 8 + 4), 1);
        }
#pragma GCC unroll 16
        for (int t = 0; t < N; ++t) acc[v][t] = b;
    }
    for (long r = 0; r < row_count; ++r) {
        const float* s = src + rows[r];
        const float* wb = w + r * 64;
#pragma GCC unroll 16
        for (int m = 0; m < 4; ++m) {
            const __m256 w0 = _mm256_loadu_ps(wb + m * 16), w1 = _mm256_loadu_ps(wb + m * 16 + 8);
#pragma GCC unroll 16
            for (int t = 0; t < N; ++t) {
                const __m256 x = _mm256_broadcast_ss(s + t * src_w_step + m);
                acc[0][t] = _mm256_fmadd_ps(x, w0, acc[0][t]);
                acc[1][t] = _mm256_fmadd_ps(x, w1, acc[1][t]);
            }
        }
    }
#pragma GCC unroll 16
    for (int v = 0; v < 2; ++v) {
#pragma GCC unroll 16
        for (int t = 0; t < N; ++t) {
            const __m256 out = Activate(acc[v][t], activation);
            if (2 * v < blocks) _mm_storeu_ps(dst + 2 * v * dst_step + t * 4, _mm256_castps256_ps128(out));
            if (2 * v + 1 < blocks) _mm_storeu_ps(dst + (2 * v + 1) * dst_step + t * 4, _mm256_extractf128_ps(out, 1));
        }
    }
}

}  // namespace

void GemmFloatPanelsAvx2Fma(float* dst, long dst_step, const float* src, const long* rows, long row_count,
                            long src_w_step, const float* panels, const float* bias, long oc4, long width,
                            int activation) {
    const long panel_step = row_count * 64, chunks = (oc4 + 3) / 4;
    // Positions whose source rows (16 bytes each) fit about 32 KB.
    long span = 2048 / (row_count > 0 ? row_count : 1) / 6 * 6;
    if (span < 6) span = 6;
    for (long begin = 0; begin < width; begin += span) {
        const long end = width < begin + span ? width : begin + span;
        for (long c = 0; c < chunks; ++c) {
            float* d = dst + c * 4 * dst_step;
            const float* w = panels + c * panel_step;
            const float* b = bias ? bias + c * 16 : nullptr;
            const long blocks = oc4 - c * 4 < 4 ? oc4 - c * 4 : 4;
            long j = begin;
            for (; j + 6 <= end; j += 6)
                Tile<6>(d + j * 4, dst_step, src + j * src_w_step, rows, row_count, src_w_step, w, b, blocks,
                        activation);
            for (; j + 2 <= end; j += 2)
                Tile<2>(d + j * 4, dst_step, src + j * src_w_step, rows, row_count, src_w_step, w, b, blocks,
                        activation);
            for (; j < end; ++j)
                Tile<1>(d + j * 4, dst_step, src + j * src_w_step, rows, row_count, src_w_step, w, b, blocks,
                        activation);
        }
    }
}

}  // namespace krni

#endif  // __AVX2__ && __FMA__
