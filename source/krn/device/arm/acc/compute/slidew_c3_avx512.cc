// Built with AVX-512F for this file alone; reached only through the dispatch
// in compute.cc after the processor was checked.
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

// The largest window whose four-block weights fit the packed copy (7x7).
constexpr long kMaxTaps = 49;

// N positions of four output blocks: one register per position holds its 16
// channels, so each broadcast input value feeds four blocks at once.
template <int N>
inline void C3Tile(float* dst, long dst_block_step, const float* src, const float* w16, long src_w_step, long fw,
                   long fh, long dilate_x_step, long dilate_y_step, __m512 bias, long blocks, int activation) {
    __m512 acc[N];
#pragma GCC unroll 16
    for (int t = 0; t < N; ++t) acc[t] = bias;
    for (long fy = 0; fy < fh; ++fy) {
        for (long fx = 0; fx < fw; ++fx) {
            const float* s = src + fy * dilate_y_step + fx * dilate_x_step;
            const float* w = w16 + (fy * fw + fx) * 48;
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                const __m512 wv = _mm512_loadu_ps(w + c * 16);
#pragma GCC unroll 16
                for (int t = 0; t < N; ++t) acc[t] = _mm512_fmadd_ps(_mm512_set1_ps(s[t * src_w_step + c]), wv, acc[t]);
            }
        }
    }
#pragma GCC unroll 16
    for (int t = 0; t < N; ++t) {
        const __m512 v = ActivateAvx512(acc[t], activation);
        float* d = dst + t * 4;
        _mm_storeu_ps(d, _mm512_extractf32x4_ps(v, 0));
        if (blocks > 1) _mm_storeu_ps(d + dst_block_step, _mm512_extractf32x4_ps(v, 1));
        if (blocks > 2) _mm_storeu_ps(d + 2 * dst_block_step, _mm512_extractf32x4_ps(v, 2));
        if (blocks > 3) _mm_storeu_ps(d + 3 * dst_block_step, _mm512_extractf32x4_ps(v, 3));
    }
}

}  // namespace

long GemmFloatSlidewC3BlocksAvx512(float* dst, long dst_block_step, const float* src, const float* weight, long blocks,
                                   long width, long src_w_step, long fw, long fh, long dilate_x_step,
                                   long dilate_y_step, const float* bias, int activation) {
    if (fw * fh > kMaxTaps) return 0;
    const long taps = fw * fh;
    alignas(64) float w16[kMaxTaps * 48];
    for (long o = 0; o < blocks; o += 4) {
        const long here = std::min<long>(4, blocks - o);
        // Tap k, channel c: the 16 weights of the four blocks side by side
        // (zero for blocks past the last).
        for (long k = 0; k < taps; ++k) {
            for (int c = 0; c < 3; ++c) {
                for (long q = 0; q < 4; ++q) {
                    for (int l = 0; l < 4; ++l)
                        w16[k * 48 + c * 16 + q * 4 + l] =
                            q < here ? weight[(o + q) * taps * 12 + k * 12 + c * 4 + l] : 0.0f;
                }
            }
        }
        const __mmask16 valid = static_cast<__mmask16>((1u << (4 * here)) - 1);
        const __m512 b = bias ? _mm512_maskz_loadu_ps(valid, bias + o * 4) : _mm512_setzero_ps();
        float* d = dst + o * dst_block_step;
        long x = 0;
        for (; x + 16 <= width; x += 16)
            C3Tile<16>(d + x * 4, dst_block_step, src + x * src_w_step, w16, src_w_step, fw, fh, dilate_x_step,
                       dilate_y_step, b, here, activation);
        for (; x + 4 <= width; x += 4)
            C3Tile<4>(d + x * 4, dst_block_step, src + x * src_w_step, w16, src_w_step, fw, fh, dilate_x_step,
                      dilate_y_step, b, here, activation);
        for (; x < width; ++x)
            C3Tile<1>(d + x * 4, dst_block_step, src + x * src_w_step, w16, src_w_step, fw, fh, dilate_x_step,
                      dilate_y_step, b, here, activation);
    }
    return blocks;
}

}  // namespace krni

#pragma GCC diagnostic pop

#endif  // __AVX512F__
