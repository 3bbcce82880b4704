/*
 * Fills arrays with pseudo-random values of several element types. Both forms of InitRandom
 * compute in floating point and narrow through FromFloat; the range form draws from the C
 * library's rand, the minimum and maximum form from a generator kept per type. That generator
 * lives across calls, so a second call continues the sequence instead of repeating it.
 */
#include "krn/utils/random_data_utils.h"

#include <cstdlib>
#include <random>

#include "krn/utils/bfp16.h"
#include "krn/utils/half.h"

namespace krni {

namespace {

// float -> element type: truncation for integers, the types' own narrowing otherwise.
template <typename T>
T FromFloat(double v) {
    return static_cast<T>(static_cast<float>(v));
}
template <>
int FromFloat<int>(double v) {
    return static_cast<int>(v);
}
template <>
int8_t FromFloat<int8_t>(double v) {
    return static_cast<int8_t>(static_cast<int>(v));
}
template <>
uint8_t FromFloat<uint8_t>(double v) {
    return static_cast<uint8_t>(static_cast<int>(v));
}

template <typename T>
std::mt19937& Generator() {
    // One generator per element type, created thread-safely on first use.
    static std::mt19937 generator(42);
    return generator;
}

}  // namespace

template <typename T>
int InitRandom(T* data, size_t count, T range) {
    const float r = static_cast<float>(range);
    for (size_t i = 0; i < count; ++i) {
        // A draw of 3 with range 8 gives -5 * 0.125 * 8 = -5. For an int range of 1, truncation
        // leaves -1 for the lowest draw and 0 for the others.
        const float v = static_cast<float>((std::rand() % 16) - 8) * 0.125f * r;
        data[i]       = FromFloat<T>(v);
    }
    return 0;
}

template <typename T>
int InitRandom(T* data, size_t count, T minimum, T maximum) {
    std::mt19937& generator = Generator<T>();
    const double lo         = static_cast<double>(static_cast<float>(minimum));
    const double hi         = static_cast<double>(static_cast<float>(maximum));
    for (size_t i = 0; i < count; ++i) {
        const uint64_t a = generator();
        const uint64_t b = generator();
        // b supplies the high 32 bits and a the low: b = 2^31 with a = 0 gives u = 0.5, halfway
        // between the limits.
        const double u   = static_cast<double>((b << 32) | a) / 18446744073709551616.0;
        data[i]          = FromFloat<T>(lo + u * (hi - lo));
    }
    return 0;
}

// The templates are defined here, so a new element type needs its own line in these lists to link.
template int InitRandom(float*, size_t, float);
template int InitRandom(int*, size_t, int);
template int InitRandom(int8_t*, size_t, int8_t);
template int InitRandom(half_float::half*, size_t, half_float::half);
template int InitRandom(bfp16_struct*, size_t, bfp16_struct);

template int InitRandom(float*, size_t, float, float);
template int InitRandom(int*, size_t, int, int);
template int InitRandom(int8_t*, size_t, int8_t, int8_t);
template int InitRandom(uint8_t*, size_t, uint8_t, uint8_t);
template int InitRandom(half_float::half*, size_t, half_float::half, half_float::half);
template int InitRandom(bfp16_struct*, size_t, bfp16_struct, bfp16_struct);

}  // namespace krni
