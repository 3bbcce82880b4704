#include "platform/accelerate/vimage.h"

#include <cstring>

#include "krn/utils/half.h"

namespace {

uint16_t FloatToHalfNearestEven(float value) {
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

bool Valid(const vImage_Buffer* src, const vImage_Buffer* dest, size_t src_elem, size_t dst_elem,
           vImage_Error* error) {
    if (!src || !dest) {
        *error = kvImageNullPointerArgument;
        return false;
    }
    if (src->width != dest->width || src->height != dest->height) {
        *error = kvImageBufferSizeMismatch;
        return false;
    }
    if (src->width == 0 || src->height == 0) {
        return true;  // nothing to convert
    }
    if (!src->data || !dest->data) {
        *error = kvImageNullPointerArgument;
        return false;
    }
    if (src->rowBytes < src->width * src_elem || dest->rowBytes < dest->width * dst_elem) {
        *error = kvImageInvalidRowBytes;
        return false;
    }
    return true;
}

}  // namespace

vImage_Error vImageConvert_PlanarFtoPlanar16F(const vImage_Buffer* src, const vImage_Buffer* dest,
                                              vImage_Flags) {
    vImage_Error error = kvImageNoError;
    if (!Valid(src, dest, sizeof(float), sizeof(uint16_t), &error)) return error;
    for (vImagePixelCount y = 0; y < src->height; ++y) {
        const float* in = reinterpret_cast<const float*>(static_cast<const char*>(src->data) + y * src->rowBytes);
        uint16_t* out   = reinterpret_cast<uint16_t*>(static_cast<char*>(dest->data) + y * dest->rowBytes);
        for (vImagePixelCount x = 0; x < src->width; ++x) out[x] = FloatToHalfNearestEven(in[x]);
    }
    return kvImageNoError;
}

vImage_Error vImageConvert_Planar16FtoPlanarF(const vImage_Buffer* src, const vImage_Buffer* dest,
                                              vImage_Flags) {
    vImage_Error error = kvImageNoError;
    if (!Valid(src, dest, sizeof(uint16_t), sizeof(float), &error)) return error;
    for (vImagePixelCount y = 0; y < src->height; ++y) {
        const uint16_t* in =
            reinterpret_cast<const uint16_t*>(static_cast<const char*>(src->data) + y * src->rowBytes);
        float* out = reinterpret_cast<float*>(static_cast<char*>(dest->data) + y * dest->rowBytes);
        for (vImagePixelCount x = 0; x < src->width; ++x) out[x] = half_float::half::HalfBitsToFloat(in[x]);
    }
    return kvImageNoError;
}
