#ifndef PLATFORM_METAL_KERNELS_KERNEL_KIT_H_
#define PLATFORM_METAL_KERNELS_KERNEL_KIT_H_

// What the project's stand-in kernels share: half storage with float
// arithmetic (widening through a table, narrowing to nearest even as the
// platform's converters do), and the element offsets of the two blob layouts.
// Bindings are reached through KernelGroup's checked views.
//
// Layouts: NC4HW4 puts element (n, c, i) of a tensor with `slices` channel
// quads and `plane` positions per channel (i in 0..plane-1, the product of
// the dims after the channel) at ((n * slices + c / 4) * plane + i) * 4 + c % 4;
// NCHW puts it at (n * channels + c) * plane + i.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "krn/utils/half.h"
#include "platform/metal/mtl_standin_kernel.h"

namespace mtl_standin {

// Every half bit pattern widened to float (exact), filled at load.
extern float g_half_to_float[65536];

inline float HalfToFloat(uint16_t bits) {
    return g_half_to_float[bits];
}

inline uint16_t FloatToHalf(float value) {
    return half_float::half::FloatToHalfBitsNearestEven(value);
}

inline float LoadHalf(const uint16_t* source) {
    return HalfToFloat(*source);
}

inline void StoreHalf(uint16_t* destination, float value) {
    *destination = FloatToHalf(value);
}

// Channel quads of a channel count.
inline size_t Slices(size_t channels) {
    return (channels + 3) / 4;
}

inline size_t Nc4hw4Offset(size_t n, size_t c, size_t i, size_t slices, size_t plane) {
    return ((n * slices + c / 4) * plane + i) * 4 + c % 4;
}

inline size_t NchwOffset(size_t n, size_t c, size_t i, size_t channels, size_t plane) {
    return (n * channels + c) * plane + i;
}

// The product of the factors; false when it does not fit in size_t. Element
// counts formed from a record go through this before Require, so that no
// wrapped count passes the check.
inline bool CheckedProduct(std::initializer_list<size_t> factors, size_t* product) {
    size_t result = 1;
    for (size_t factor : factors) {
        if (__builtin_mul_overflow(result, factor, &result)) {
            return false;
        }
    }
    *product = result;
    return true;
}

}  // namespace mtl_standin

#endif  // PLATFORM_METAL_KERNELS_KERNEL_KIT_H_
