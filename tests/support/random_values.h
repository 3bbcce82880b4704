#ifndef NIMBO_TESTS_SUPPORT_RANDOM_VALUES_H_
#define NIMBO_TESTS_SUPPORT_RANDOM_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nimbo_test {

// count floats drawn uniformly from [low, high) by a generator seeded with
// seed: the same values on every run and platform.
std::vector<float> RandomFloats(size_t count, uint32_t seed, float low = -1.0f, float high = 1.0f);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_RANDOM_VALUES_H_
