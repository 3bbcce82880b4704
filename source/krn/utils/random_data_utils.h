#ifndef KRN_UTILS_RANDOM_DATA_UTILS_H_
#define KRN_UTILS_RANDOM_DATA_UTILS_H_

#include <cstddef>
#include <cstdint>

namespace krni {

// Fills weights for models that carry none. Element i becomes
// ((rand() mod 16) - 8) * 0.125 * range: multiples of range/8 in [-range, 7/8 range].
// Instantiated for float, int, int8_t, half_float::half and bfp16_struct.
template <typename T>
int InitRandom(T* data, size_t count, T range);

// Uniform values in [minimum, maximum) from a per-type MT19937 seeded with 42.
// Instantiated for float, int, int8_t, uint8_t, half_float::half and bfp16_struct.
template <typename T>
int InitRandom(T* data, size_t count, T minimum, T maximum);

}  // namespace krni

#endif  // KRN_UTILS_RANDOM_DATA_UTILS_H_
