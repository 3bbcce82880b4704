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
