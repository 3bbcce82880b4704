#ifndef SDK_FRAMEWORK_SG_SMOOTH_H_
#define SDK_FRAMEWORK_SG_SMOOTH_H_

#include <vector>

namespace vqailib {

// Savitzky-Golay smoothing of v over windows of 2 x width + 1 samples with a
// least-squares polynomial of the given degree; the first and last `width`
// values come from fits at the window's end nodes (degree 0: running means).
// Zeros of v's length when width < 1, degree < 0, degree >= 2 x width + 1
// (no unique fit) or v holds fewer than 2 x width + 2 values.
std::vector<double> sg_smooth(const std::vector<double>& v, int width, int degree);

// First derivative of v sampled at spacing h, from the same local fits.
// Zeros when width < 1, degree < 1, degree >= 2 x width + 1, h is 0 or not
// finite, or v holds fewer than 2 x width + 2 values.
std::vector<double> sg_derivative(const std::vector<double>& v, int width, int degree, double h);

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_SG_SMOOTH_H_
