// Built with AVX-512F for this file alone; reached only through the dispatch
// in winograd_function.cc after the processor was checked.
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

// A^T along one line, each formula evaluated as the portable transform
// writes it (products and sums rounded one by one, no fused operations).
inline void Dst4(const __m512* m, __m512* o) {
    const __m512 two = _mm512_set1_ps(2.0f), four = _mm512_set1_ps(4.0f), eight = _mm512_set1_ps(8.0f);
    const __m512 d12 = _mm512_sub_ps(m[1], m[2]), s12 = _mm512_add_ps(m[1], m[2]);
    const __m512 d34 = _mm512_sub_ps(m[3], m[4]), s34 = _mm512_add_ps(m[3], m[4]);
    o[0] = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_add_ps(m[0], m[1]), m[2]), m[3]), m[4]);
    o[1] = _mm512_add_ps(d12, _mm512_mul_ps(two, d34));
    o[2] = _mm512_add_ps(s12, _mm512_mul_ps(four, s34));
    o[3] = _mm512_add_ps(_mm512_add_ps(d12, _mm512_mul_ps(eight, d34)), m[5]);
}

}  // namespace

void DstTransform6x4FourTilesAvx512(const float* src, long src_step, float* dst, long dst_step, const float* bias,
                                    int activation) {
    __m512 tmp[4][6], m[6], o[4];
    const __m512 b = bias ? _mm512_broadcast_f32x4(_mm_loadu_ps(bias)) : _mm512_setzero_ps();
    for (int c = 0; c < 6; ++c) {
        for (int r = 0; r < 6; ++r) m[r] = _mm512_loadu_ps(src + (r * 6 + c) * src_step);
        Dst4(m, o);
        for (int y = 0; y < 4; ++y) tmp[y][c] = o[y];
    }
    for (int y = 0; y < 4; ++y) {
        Dst4(tmp[y], o);
        for (int x = 0; x < 4; ++x) {
            if (bias) o[x] = _mm512_add_ps(o[x], b);
            o[x] = ActivateAvx512(o[x], activation);
        }
        // o[x] holds element (y, x) of the four tiles; turned into tile q's
        // row of four positions, stored at column 4q.
        const __m512 t0 = _mm512_shuffle_f32x4(o[0], o[1], 0x44), t1 = _mm512_shuffle_f32x4(o[0], o[1], 0xEE);
        const __m512 t2 = _mm512_shuffle_f32x4(o[2], o[3], 0x44), t3 = _mm512_shuffle_f32x4(o[2], o[3], 0xEE);
        float* row = dst + y * dst_step;
        _mm512_storeu_ps(row, _mm512_shuffle_f32x4(t0, t2, 0x88));
        _mm512_storeu_ps(row + 16, _mm512_shuffle_f32x4(t0, t2, 0xDD));
        _mm512_storeu_ps(row + 32, _mm512_shuffle_f32x4(t1, t3, 0x88));
        _mm512_storeu_ps(row + 48, _mm512_shuffle_f32x4(t1, t3, 0xDD));
    }
}

}  // namespace krni

#pragma GCC diagnostic pop

#endif  // __AVX512F__
