#ifndef KRN_UTILS_NAIVE_COMPUTE_FLOAT2INT8_H_
#define KRN_UTILS_NAIVE_COMPUTE_FLOAT2INT8_H_

#include <cmath>
#include <cstdint>

#include "krn/utils/half.h"

namespace krni {

// The one int8 rounding rule of the engine: round half away from zero, then
// saturate. NaN is tested first because converting it to an integer is
// undefined; it maps to the upper bound.
inline int8_t float2int8(float x) {
    if (std::isnan(x)) return 127;
    const float y = x >= 0.0f ? x + 0.5f : x - 0.5f;
    if (y >= 127.0f) return 127;
    if (y <= -128.0f) return -128;
    return static_cast<int8_t>(static_cast<int>(y));
}

inline uint8_t float2uint8(float x) {
    if (std::isnan(x)) return 255;
    const float y = x >= 0.0f ? x + 0.5f : x - 0.5f;
    if (y >= 255.0f) return 255;
    if (y <= 0.0f) return 0;
    return static_cast<uint8_t>(static_cast<int>(y));
}

inline int8_t half2int8(half_float::half x) {
    return float2int8(static_cast<float>(x));
}

inline uint8_t half2uint8(half_float::half x) {
    return float2uint8(static_cast<float>(x));
}

}  // namespace krni

#endif  // KRN_UTILS_NAIVE_COMPUTE_FLOAT2INT8_H_
