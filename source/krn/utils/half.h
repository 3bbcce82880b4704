#ifndef KRN_UTILS_HALF_H_
#define KRN_UTILS_HALF_H_

#include <cstdint>

namespace half_float {

// IEEE 754 binary16 value. Widening to float is exact; narrowing from float
// truncates the extra mantissa bits (no rounding), so values from 65536 up
// become infinity and 65519 becomes 65504. Arithmetic goes through float.
class half {
public:
    half() = default;
    half(float value) : bits_(FloatToHalfBits(value)) {}  // NOLINT: implicit like a built-in float type
    operator float() const { return HalfBitsToFloat(bits_); }

    static half FromBits(uint16_t bits) {
        half h;
        h.bits_ = bits;
        return h;
    }
    uint16_t bits() const { return bits_; }

    half& operator+=(float v) { return *this = half(float(*this) + v); }
    half& operator-=(float v) { return *this = half(float(*this) - v); }
    half& operator*=(float v) { return *this = half(float(*this) * v); }
    half& operator/=(float v) { return *this = half(float(*this) / v); }

    static uint16_t FloatToHalfBits(float value);
    // Round to nearest even instead: from 65520 up becomes infinity, NaN stays
    // a quiet NaN, values below half the smallest subnormal become zero.
    static uint16_t FloatToHalfBitsNearestEven(float value);
    static float HalfBitsToFloat(uint16_t bits);

private:
    uint16_t bits_ = 0;
};

static_assert(sizeof(half) == 2, "half must be two bytes");

}  // namespace half_float

namespace krni {
using fp16_t = half_float::half;
}

#endif  // KRN_UTILS_HALF_H_
