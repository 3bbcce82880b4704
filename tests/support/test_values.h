#ifndef NIMBO_TESTS_SUPPORT_TEST_VALUES_H_
#define NIMBO_TESTS_SUPPORT_TEST_VALUES_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "krn/utils/random_data_utils.h"

namespace nimbo_test {

// 0, 1, 2, ...: every element tells where it came from.
inline std::vector<float> Ramp(int n) {
    std::vector<float> v(n > 0 ? size_t(n) : 0);
    for (int i = 0; i < n; ++i) v[size_t(i)] = float(i);
    return v;
}

// Smooth, signed and non-repeating values of about the scale's size, for
// kernels checked against a reference computed in double.
inline std::vector<float> Wave(int n, float scale = 1.0f) {
    std::vector<float> v(n > 0 ? size_t(n) : 0);
    for (int i = 0; i < n; ++i) v[size_t(i)] = scale * std::sin(0.37f * float(i) + 0.1f) + 0.05f * float(i % 5);
    return v;
}

// count floats drawn uniformly from [low, high) by a generator seeded with
// seed: the same values on every run and platform (the raw engine output is
// fixed by the standard, its distributions are not, so the mapping is ours).
inline std::vector<float> RandomFloats(size_t count, uint32_t seed, float low = -1.0f, float high = 1.0f) {
    std::mt19937 rng(seed);
    std::vector<float> values(count);
    for (float& v : values) v = low + (high - low) * static_cast<float>(rng() >> 8) / 16777216.0f;
    return values;
}

// Uniform values in [-1, 1] that continue the engine's fixed-seed generator,
// so successive calls give different values.
inline std::vector<float> RandomValues(size_t n) {
    std::vector<float> v(n);
    krni::InitRandom(v.data(), n, -1.0f, 1.0f);
    return v;
}

// Bytes from a seeded generator: the same seed gives the same bytes.
inline std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() & 0xFF);
    return bytes;
}

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_TEST_VALUES_H_
