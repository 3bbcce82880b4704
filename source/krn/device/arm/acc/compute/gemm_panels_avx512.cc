// Built with AVX-512F for this file alone; reached only through the dispatch
// in gemm_function.cc after the processor was checked.
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

#if defined(__AVX512F__)

#include <algorithm>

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

// Stores lane group Q of v (four channels of block Q) when the block exists.
template <int Q>
inline void StoreBlock(float* d, long dst_step, long blocks, __m512 v) {
    if (Q < blocks) _mm_storeu_ps(d + Q * dst_step, _mm512_extractf32x4_ps(v, Q));
}

// Four positions' registers (each the four blocks of one position) turned
// into four registers of one block's four positions, stored whole: 8
// shuffles and 4 stores in place of 12 extracts and 16 part stores.
inline void StoreFourPositions(float* d, long dst_step, long blocks, __m512 a0, __m512 a1, __m512 a2, __m512 a3) {
    const __m512 t0 = _mm512_shuffle_f32x4(a0, a1, 0x44), t1 = _mm512_shuffle_f32x4(a0, a1, 0xEE);
    const __m512 t2 = _mm512_shuffle_f32x4(a2, a3, 0x44), t3 = _mm512_shuffle_f32x4(a2, a3, 0xEE);
    _mm512_storeu_ps(d, _mm512_shuffle_f32x4(t0, t2, 0x88));
    if (blocks > 1) _mm512_storeu_ps(d + dst_step, _mm512_shuffle_f32x4(t0, t2, 0xDD));
    if (blocks > 2) _mm512_storeu_ps(d + 2 * dst_step, _mm512_shuffle_f32x4(t1, t3, 0x88));
    if (blocks > 3) _mm512_storeu_ps(d + 3 * dst_step, _mm512_shuffle_f32x4(t1, t3, 0xDD));
}

// N positions by NV panels of 16 output channels: N*NV accumulators stay in
// registers for the whole input depth. Per input channel, NV weight rows are
// loaded and each position's value is broadcast once for NV products. S is
// src_w_step when known at compile time (0: read the argument): a constant
// step lets every broadcast address its position by an immediate offset
// instead of an address computed (and spilled) per position.
template <int NV, int N, long S>
inline void Tile(float* dst, long dst_step, const float* src, const long* rows, long row_count, long src_w_step,
                 const float* w, long panel_step, const float* bias, long blocks, int activation) {
    __m512 acc[NV][N];
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v) {
        // Blocks past the last are not read: the bias holds up4(oc) values.
        const long here = std::min<long>(4, blocks - v * 4);
        const __mmask16 valid = static_cast<__mmask16>((1u << (4 * here)) - 1);
        const __m512 b = bias ? _mm512_maskz_loadu_ps(valid, bias + v * 16) : _mm512_setzero_ps();
#pragma GCC unroll 16
        for (int t = 0; t < N; ++t) acc[v][t] = b;
    }
    for (long r = 0; r < row_count; ++r) {
        const float* s = src + rows[r];
        const float* wb = w + r * 64;
#pragma GCC unroll 16
        for (int m = 0; m < 4; ++m) {
            __m512 wv[NV];
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) wv[v] = _mm512_loadu_ps(wb + v * panel_step + m * 16);
#pragma GCC unroll 16
            for (int t = 0; t < N; ++t) {
                const __m512 x = _mm512_set1_ps(s[t * (S != 0 ? S : src_w_step) + m]);
#pragma GCC unroll 16
                for (int v = 0; v < NV; ++v) acc[v][t] = _mm512_fmadd_ps(x, wv[v], acc[v][t]);
            }
        }
    }
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v) {
        float* d = dst + v * 4 * dst_step;
        const long here = blocks - v * 4;
        if (N % 4 == 0) {
#pragma GCC unroll 4
            for (int t = 0; t < N; t += 4)
                StoreFourPositions(d + t * 4, dst_step, here, ActivateAvx512(acc[v][t], activation),
                                   ActivateAvx512(acc[v][t + 1], activation), ActivateAvx512(acc[v][t + 2], activation),
                                   ActivateAvx512(acc[v][t + 3], activation));
            continue;
        }
#pragma GCC unroll 16
        for (int t = 0; t < N; ++t) {
            const __m512 out = ActivateAvx512(acc[v][t], activation);
            StoreBlock<0>(d + t * 4, dst_step, here, out);
            StoreBlock<1>(d + t * 4, dst_step, here, out);
            StoreBlock<2>(d + t * 4, dst_step, here, out);
            StoreBlock<3>(d + t * 4, dst_step, here, out);
        }
    }
}

// Positions [begin, end) of NV panels: tiles of 12, then 8, 4 and single positions.
template <int NV, long S>
void Positions(float* dst, long dst_step, const float* src, const long* rows, long row_count, long src_w_step,
               const float* w, long panel_step, const float* bias, long blocks, long begin, long end, int activation) {
    long j = begin;
    for (; j + 12 <= end; j += 12)
        Tile<NV, 12, S>(dst + j * 4, dst_step, src + j * src_w_step, rows, row_count, src_w_step, w, panel_step, bias,
                        blocks, activation);
    if (j + 8 <= end) {
        Tile<NV, 8, S>(dst + j * 4, dst_step, src + j * src_w_step, rows, row_count, src_w_step, w, panel_step, bias,
                       blocks, activation);
        j += 8;
    }
    if (j + 4 <= end) {
        Tile<NV, 4, S>(dst + j * 4, dst_step, src + j * src_w_step, rows, row_count, src_w_step, w, panel_step, bias,
                       blocks, activation);
        j += 4;
    }
    for (; j < end; ++j)
        Tile<NV, 1, S>(dst + j * 4, dst_step, src + j * src_w_step, rows, row_count, src_w_step, w, panel_step, bias,
                       blocks, activation);
}

template <long S>
void Panels(float* dst, long dst_step, const float* src, const long* rows, long row_count, long src_w_step,
            const float* panels, const float* bias, long oc4, long width, int activation) {
    const long panel_step = row_count * 64, chunks = (oc4 + 3) / 4;
    // Positions whose source rows (16 bytes each) fit about 32 KB, so they
    // stay in the first-level cache while every panel passes over them.
    const long span = std::max<long>(12, 2048 / std::max<long>(row_count, 1) / 12 * 12);
    for (long begin = 0; begin < width; begin += span) {
        const long end = std::min(width, begin + span);
        long c = 0;
        for (; c + 2 <= chunks; c += 2)
            Positions<2, S>(dst + c * 4 * dst_step, dst_step, src, rows, row_count, src_w_step, panels + c * panel_step,
                            panel_step, bias ? bias + c * 16 : nullptr, std::min<long>(8, oc4 - c * 4), begin, end,
                            activation);
        if (c < chunks)
            Positions<1, S>(dst + c * 4 * dst_step, dst_step, src, rows, row_count, src_w_step, panels + c * panel_step,
                            panel_step, bias ? bias + c * 16 : nullptr, oc4 - c * 4, begin, end, activation);
    }
}

}  // namespace

void GemmFloatPanelsAvx512(float* dst, long dst_step, const float* src, const long* rows, long row_count,
                           long src_w_step, const float* panels, const float* bias, long oc4, long width,
                           int activation) {
    // Step 4 (one NC4HW4 position after another) is that of the 1x1 and
    // Winograd products and of the common class at stride 1.
    if (src_w_step == 4) {
        return Panels<4>(dst, dst_step, src, rows, row_count, src_w_step, panels, bias, oc4, width, activation);
    }
    Panels<0>(dst, dst_step, src, rows, row_count, src_w_step, panels, bias, oc4, width, activation);
}

}  // namespace krni

#pragma GCC diagnostic pop

#endif  // __AVX512F__
