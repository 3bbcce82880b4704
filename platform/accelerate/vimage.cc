/*
 * Converts a plane of floats to 16-bit half floats and back, row by row, through the half_float
 * helpers. Both conversions first put the two buffer descriptions through the same check and touch
 * pixels only when it passes. Rows are located by rowBytes, so padding after the last pixel of a
 * row is neither read nor written.
 */
#include "platform/accelerate/vimage.h"

#include "krn/utils/half.h"

namespace {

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
    // An empty plane succeeds before the data pointers are looked at, so null data is accepted
    // when width or height is 0. The sizes must still match: 0x5 against 0x4 is a mismatch.
    if (src->width == 0 || src->height == 0) {
        return true;  // nothing to convert
    }
    if (!src->data || !dest->data) {
        *error = kvImageNullPointerArgument;
        return false;
    }
    // A row may be longer than its pixels but not shorter: converting 5 floats to half needs at
    // least 20 source bytes and 10 destination bytes per row.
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
        for (vImagePixelCount x = 0; x < src->width; ++x) out[x] = half_float::half::FloatToHalfBitsNearestEven(in[x]);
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
