#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_ACTIVATE_AVX512_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_ACTIVATE_AVX512_H_

// For the *_avx512.cc kernels only (built with AVX-512F): the fused
// activation they apply as they store. Empty in other units.
#if defined(__AVX512F__)

#include <immintrin.h>

namespace krni {

// activation 0 none, 1 ReLU, 2 ReLU6; zero first, so a NaN stays NaN.
inline __m512 ActivateAvx512(__m512 v, int activation) {
    if (activation != 0) v = _mm512_max_ps(_mm512_setzero_ps(), v);
    if (activation == 2) v = _mm512_min_ps(_mm512_set1_ps(6.0f), v);
    return v;
}

}  // namespace krni

#endif  // __AVX512F__

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_ACTIVATE_AVX512_H_
