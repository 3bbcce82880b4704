#ifndef KRN_UTILS_NAN_RULE_H_
#define KRN_UTILS_NAN_RULE_H_

// The engine's one rule for NaN through clamps, maxima and minima, on every
// device: ReLU, clipping, max pooling, the element-wise Max and Min and the
// max and min reductions give NaN for a NaN input (either operand, any
// reduced value), so a host can see that its model produced one. Written as
// comparisons that are false for NaN, which never depend on the operand order
// the way std::max does.

#include <cfloat>
#include <limits>

namespace krni {

// Where a running maximum (minimum) starts: the identity of max (min), so
// values all -inf (+inf) give that infinity, not the largest finite float.
constexpr float kMaxStart = -std::numeric_limits<float>::infinity();
constexpr float kMinStart = std::numeric_limits<float>::infinity();

// x below 0 becomes 0; NaN and -0 stay.
inline float KeepNanRelu(float x) {
    return x < 0.0f ? 0.0f : x;
}

// Bounded from above, then from below (lo > hi gives lo); NaN stays.
inline float KeepNanClamp(float x, float lo, float hi) {
    const float upper = x > hi ? hi : x;
    return upper < lo ? lo : upper;
}

// The larger of a running maximum and a value; once either is NaN the result
// is NaN.
inline float KeepNanMax(float running, float x) {
    return x > running || x != x ? x : running;
}

// The smaller of the two; once either is NaN the result is NaN.
inline float KeepNanMin(float running, float x) {
    return x < running || x != x ? x : running;
}

// x times a factor that has gone to 0 (a closed hard swish gate, GELU's
// 1 + erf at -inf) is a zero of x's sign even for an infinite x, where the
// plain product is NaN: the function is 0 there. A NaN x stays NaN; other
// factors give the plain product.
inline float ZeroFactorProduct(float x, float factor) {
    return factor == 0.0f ? KeepNanClamp(x, -FLT_MAX, FLT_MAX) * factor : x * factor;
}

}  // namespace krni

#endif  // KRN_UTILS_NAN_RULE_H_
