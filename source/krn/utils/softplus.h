#ifndef KRN_UTILS_SOFTPLUS_H_
#define KRN_UTILS_SOFTPLUS_H_

// Softplus and LogSigmoid in single precision, the one statement every device
// computes them by. log(1 + e^x) as written overflows to inf for x above about
// 88, and log(sigmoid(x)) takes the log of a sigmoid that has underflowed to 0
// below about -88, giving -inf: both are finite there. Split off the larger
// of x and 0 and what is left, log1p(e^-|x|), lies in [0, log 2] for every x,
// so the result is finite for every finite x. NaN stays NaN; the infinities
// give what the functions tend to.

#include <cmath>

namespace krni {

// log(1 + e^x) = max(x, 0) + log1p(e^-|x|).
inline float SoftplusOf(float x) {
    return (x > 0.0f ? x : 0.0f) + std::log1p(std::exp(-std::fabs(x)));
}

// log(1 / (1 + e^-x)) = -softplus(-x) = min(x, 0) - log1p(e^-|x|), written
// out so that a large x gives +0, as log(1) does, not -0.
inline float LogSigmoidOf(float x) {
    return (x < 0.0f ? x : 0.0f) - std::log1p(std::exp(-std::fabs(x)));
}

}  // namespace krni

#endif  // KRN_UTILS_SOFTPLUS_H_
