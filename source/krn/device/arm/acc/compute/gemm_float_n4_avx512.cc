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

// One register holds four positions of one output block (16 floats, the
// block's destination run). Each source value is spread over its position's
// four lanes by a permute; each weight row of four is broadcast to all four
// positions, so one register of weights serves four positions.
// V output blocks (weights w, destinations d at dst_step) by G = 8 or 4
// lane-major positions: source lane m of position t at s[m*G + t] in each
// input block row (stride row_step).
template <int V, int G>
inline void BlockGroup(float* d, long dst_step, const float* src, const float* w, long ic4, long row_step,
                       const float* bias, bool relu) {
    constexpr int H = G / 4;
    // Locals, not namespace-scope constants: nothing of this file may run at
    // load on a processor without AVX-512.
    const __m512i positions0123 = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i positions4567 = _mm512_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    __m512 acc[V][H];
    for (int v = 0; v < V; ++v) {
        const __m512 b = _mm512_broadcast_f32x4(_mm_loadu_ps(bias + v * 4));
        for (int h = 0; h < H; ++h) acc[v][h] = b;
    }
    for (long b = 0; b < ic4; ++b) {
        const float* s = src + b * row_step;
        for (int m = 0; m < 4; ++m) {
            __m512 spread[H];
            if (G == 8) {
                const __m512 lane = _mm512_castps256_ps512(_mm256_loadu_ps(s + m * 8));
                spread[0] = _mm512_permutexvar_ps(positions0123, lane);
                spread[H - 1] = _mm512_permutexvar_ps(positions4567, lane);
            } else {
                spread[0] = _mm512_permutexvar_ps(positions0123, _mm512_castps128_ps512(_mm_loadu_ps(s + m * 4)));
            }
            for (int v = 0; v < V; ++v) {
                const __m512 wv = _mm512_broadcast_f32x4(_mm_loadu_ps(w + v * ic4 * 16 + b * 16 + m * 4));
                for (int h = 0; h < H; ++h) acc[v][h] = _mm512_fmadd_ps(spread[h], wv, acc[v][h]);
            }
        }
    }
    for (int v = 0; v < V; ++v) {
        for (int h = 0; h < H; ++h) {
            // maxps returns its second operand when either is NaN: zero first keeps a NaN.
            const __m512 out = relu ? _mm512_max_ps(_mm512_setzero_ps(), acc[v][h]) : acc[v][h];
            _mm512_storeu_ps(d + v * dst_step + h * 16, out);
        }
    }
}

// A single position (pixel-major source: lane m at s[m]) of one block.
inline void SinglePosition(float* d, const float* src, const float* w, long ic4, long row_step, const float* bias,
                           bool relu) {
    __m128 acc = _mm_loadu_ps(bias);
    for (long b = 0; b < ic4; ++b) {
        const float* s = src + b * row_step;
        for (int m = 0; m < 4; ++m) acc = _mm_fmadd_ps(_mm_broadcast_ss(s + m), _mm_loadu_ps(w + b * 16 + m * 4), acc);
    }
    _mm_storeu_ps(d, relu ? _mm_max_ps(_mm_setzero_ps(), acc) : acc);
}

template <int V>
void Blocks(float* dst, const float* src, const float* weight, long ic4, long dst_step, long width, const float* bias,
            bool relu) {
    const long row_step = width * 4;
    long j = 0;
    for (; j + 8 <= width; j += 8) BlockGroup<V, 8>(dst + j * 4, dst_step, src + j * 4, weight, ic4, row_step, bias, relu);
    if (j + 4 <= width) {
        BlockGroup<V, 4>(dst + j * 4, dst_step, src + j * 4, weight, ic4, row_step, bias, relu);
        j += 4;
    }
    for (; j < width; ++j) {
        for (int v = 0; v < V; ++v)
            SinglePosition(dst + v * dst_step + j * 4, src + j * 4, weight + v * ic4 * 16, ic4, row_step, bias + v * 4,
                           relu);
    }
}

}  // namespace

void GemmFloatN4Avx512(float* dst, const float* src, const float* weight, long ic4, long dst_step, long oc4,
                       long width, const float* bias, long relu) {
    const bool clamp = relu != 0;
    long o = 0;
    for (; o + 4 <= oc4; o += 4)
        Blocks<4>(dst + o * dst_step, src, weight + o * ic4 * 16, ic4, dst_step, width, bias + o * 4, clamp);
    switch (oc4 - o) {
        case 3:
            Blocks<3>(dst + o * dst_step, src, weight + o * ic4 * 16, ic4, dst_step, width, bias + o * 4, clamp);
            break;
        case 2:
            Blocks<2>(dst + o * dst_step, src, weight + o * ic4 * 16, ic4, dst_step, width, bias + o * 4, clamp);
            break;
        case 1:
            Blocks<1>(dst + o * dst_step, src, weight + o * ic4 * 16, ic4, dst_step, width, bias + o * 4, clamp);
            break;
        default:
            break;
    }
}

}  // namespace krni

#pragma GCC diagnostic pop

#endif  // __AVX512F__
