#include "random_values.h"

#include <random>

namespace nimbo_test {

std::vector<float> RandomFloats(size_t count, uint32_t seed, float low, float high) {
    // The raw engine output is specified by the standard; the distributions
    // are not, so the mapping to [low, high) is done here.
    std::mt19937 rng(seed);
    std::vector<float> values(count);
    for (float& v : values) {
        v = low + (high - low) * static_cast<float>(rng() >> 8) / 16777216.0f;
    }
    return values;
}

}  // namespace nimbo_test
