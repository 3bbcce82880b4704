#include "krn/utils/half.h"

#include <cstring>

namespace half_float {

uint16_t half::FloatToHalfBits(float value) {
    uint32_t f;
    std::memcpy(&f, &value, sizeof(f));
    const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000);
    const int e         = static_cast<int>((f >> 23) & 0xFF) - 127;
    const uint32_t mant = f & 0x7FFFFF;
    if (e < -24) {
        return sign;
    }
    if (e < -14) {
        // Subnormal half: the implicit one joins the mantissa before the shift.
        return static_cast<uint16_t>(sign | (0x0400 >> (-e - 14)) | (mant >> (-e - 1)));
    }
    if (e <= 15) {
        return static_cast<uint16_t>(sign | ((e + 15) << 10) | (mant >> 13));
    }
    if (e < 128) {
        return static_cast<uint16_t>(sign | 0x7C00);
    }
    // Infinity and NaN keep the upper mantissa bits; a NaN whose kept bits are
    // all zero gets a quiet bit so it does not turn into infinity.
    uint16_t kept = static_cast<uint16_t>(mant >> 13);
    if (mant != 0 && kept == 0) {
        kept = 0x0200;
    }
    return static_cast<uint16_t>(sign | 0x7C00 | kept);
}

uint16_t half::FloatToHalfBitsNearestEven(float value) {
    uint32_t f;
    std::memcpy(&f, &value, sizeof(f));
    const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000);
    const uint32_t abs  = f & 0x7FFFFFFF;
    if (abs >= 0x7F800000) {
        // Infinity stays infinity; NaN stays a (quiet) NaN.
        return static_cast<uint16_t>(sign | 0x7C00 | (abs > 0x7F800000 ? 0x0200 | ((abs >> 13) & 0x3FF) : 0));
    }
    if (abs >= 0x477FF000) {
        // From 65520 up rounds to infinity.
        return static_cast<uint16_t>(sign | 0x7C00);
    }
    if (abs < 0x38800000) {
        // Subnormal half (or zero): shift the full mantissa into place with rounding.
        const int e = static_cast<int>(abs >> 23);
        if (e < 102) return sign;  // below half of the smallest subnormal
        const uint32_t mant  = (abs & 0x7FFFFF) | 0x800000;
        const int shift      = 126 - e;  // 14 - (e - 127) + 13 - 1
        uint32_t result      = mant >> shift;
        const uint32_t rem   = mant & ((1u << shift) - 1);
        const uint32_t halfw = 1u << (shift - 1);
        if (rem > halfw || (rem == halfw && (result & 1))) ++result;
        return static_cast<uint16_t>(sign | result);
    }
    uint32_t result    = ((abs >> 13) - (112u << 10));
    const uint32_t rem = abs & 0x1FFF;
    if (rem > 0x1000 || (rem == 0x1000 && (result & 1))) ++result;
    return static_cast<uint16_t>(sign | result);
}

float half::HalfBitsToFloat(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    uint32_t exp        = (h >> 10) & 0x1F;
    uint32_t mant       = h & 0x3FF;
    uint32_t f;
    if (exp == 0) {
        if (mant == 0) {
            f = sign;
        } else {
            // Normalise the subnormal half into a normal float.
            int shift = 0;
            while (!(mant & 0x400)) {
                mant <<= 1;
                ++shift;
            }
            mant &= 0x3FF;
            f = sign | (static_cast<uint32_t>(127 - 15 - shift + 1) << 23) | (mant << 13);
        }
    } else if (exp == 0x1F) {
        f = sign | 0x7F800000 | (mant << 13);
    } else {
        f = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float out;
    std::memcpy(&out, &f, sizeof(out));
    return out;
}

}  // namespace half_float
