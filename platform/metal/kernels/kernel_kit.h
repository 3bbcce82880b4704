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
#include <utility>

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

// Padding lanes. An NC4HW4 blob of C channels keeps Slices(C) quads; the
// lanes of its last quad past C hold 0 after every kernel that writes them.
// The kernels that sum across the lanes of a quad (every convolution class,
// the inner product) multiply such a lane by a zero weight, and one value
// there that is not finite (log(0), 0 to a negative power) would make every
// output NaN. So a kernel that maps a function over whole quads stores them
// through StoreQuadLanes, with the output's channel count bound by value.

// The channel count bound by value (one int32) at the index; false, with the
// group failed, when it is missing, negative or not held by `slices` quads.
bool ReadChannelCount(KernelGroup& group, NSUInteger index, size_t slices, size_t* channels);

// Stores value(lane) narrowed in the lanes of quad `slice` whose channel
// (slice * 4 + lane) lies below `channels`, and 0 in the others; `value` is
// not called for those.
template <typename Value>
inline void StoreQuadLanes(uint16_t* quad, size_t slice, size_t channels, Value&& value) {
    for (size_t lane = 0; lane < 4; ++lane) {
        quad[lane] = slice * 4 + lane < channels ? FloatToHalf(value(lane)) : uint16_t(0);
    }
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

// Record fields as extents: each value is stored through its pointer. False,
// with the group failed, when one is negative.
inline bool Extents(KernelGroup& group, std::initializer_list<std::pair<int32_t, size_t*>> fields) {
    for (const auto& field : fields) {
        if (field.first < 0) {
            group.Fail("kernel %s: negative extent %d in its record", group.kernel().c_str(), field.first);
            return false;
        }
        *field.second = static_cast<size_t>(field.first);
    }
    return true;
}

// Require() of the product of the factors: false, with the group failed, when
// the product overflows or the view holds fewer elements.
template <typename T>
bool RequireElements(KernelGroup& group, const BufferView<T>& view, std::initializer_list<size_t> factors,
                     const char* what) {
    size_t count = 0;
    if (!CheckedProduct(factors, &count)) {
        group.Fail("kernel %s: %s extents overflow", group.kernel().c_str(), what);
        return false;
    }
    return group.Require(view, count, what);
}

}  // namespace mtl_standin

#endif  // PLATFORM_METAL_KERNELS_KERNEL_KIT_H_
