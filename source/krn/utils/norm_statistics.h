#ifndef KRN_UTILS_NORM_STATISTICS_H_
#define KRN_UTILS_NORM_STATISTICS_H_

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace krni {

// The statistics of the normalisations and the sums of the reductions, as
// their rules take them, and the tests of whether a device's float ones
// stand in for them.

// Whether a normalisation's float statistics give its rule's value to
// float's rounding: `sum`, a float sum of magnitudes or of squares, is
// finite (no term or partial sum passed float's range, as the square of a
// value past about 1.8e19 does; an inf or NaN read leaves the rule no finite
// value either), and `root_of`, what the normalisation takes the root of (a
// variance plus epsilon; 1 for a norm that takes none), is at least 2^-96:
// squares below float's least normal value (2^-126) are off by up to 2^-150
// each, a count times 2^-54 of it, below float's rounding. Where they do not
// hold, a normalisation takes its statistics in double (Standardiser,
// NormInDouble), as the rules do.
inline bool FloatStatisticsHold(float sum, float root_of) {
    return std::isfinite(sum) && root_of >= 0x1p-96f;
}

// The statistics of n values (x[0], x[stride], ...) and the standard form of
// one of them, all in double: two passes in element order, the mean first,
// then the variance as the mean squared deviation from it, which is never
// negative; a value becomes (x - mean) * r * scale + bias, r = 1 / sqrt(var +
// eps). The one-pass E[x^2] - mean^2 (squares in float), and x * r less
// mean * r rounded to float, lost every digit where the mean is large
// against the spread: [4000, 4000.5, 4001, 4000.5] has variance 0.125, below
// the rounding of 4000.5^2, and x * r is near 11314, whose float rounding is
// 1e-3. Squares in float pass its range for deviations past about 1.8e19.
struct Standardiser {
    Standardiser(const float* x, long n, float eps, long stride = 1);

    float operator()(float x, double scale, double bias) const {
        return static_cast<float>((x - mean) * r * scale + bias);
    }

    double mean = 0.0;
    double r = 0.0;
};

// The sum of the squares of `count` values, value(k) for k in order, in
// double.
template <typename Value>
double SquaresInDouble(long count, Value value) {
    double sum = 0.0;
    for (long k = 0; k < count; ++k) {
        const double v = value(k);
        sum += v * v;
    }
    return sum;
}

// The norm of order p (1: the sum of magnitudes; 2: the root of the sum of
// squares, at least epsilon) of `count` values, value(k) for k in order,
// summed in double.
template <typename Value>
double NormInDouble(int p, float epsilon, long count, Value value) {
    if (p == 2) {
        return std::max(std::sqrt(SquaresInDouble(count, value)), static_cast<double>(epsilon));
    }
    double norm = 0.0;
    for (long k = 0; k < count; ++k) norm += std::fabs(static_cast<double>(value(k)));
    return norm;
}

// The reductions a device retakes in double where their float result falls
// short of the rule, for float's sums and products leave its range where the
// rule's value is finite: a sum whose partial sums pass 3.4e38 where the sum
// (of values of both signs), its mean or its log does not, a root of squares
// (ReduceL2) of values past about 1.8e19, or below about 1e-23, whose
// squares vanish, a product whose partial products pass 3.4e38 or fall
// below float's least normal value (2^-126) where the product does not
// ({1e30, 1e30, 1e-30} is inf in float, {1e-30, 1e-30, 1e30} 0), and a mean
// summed as x / n (the CPU device's), whose quotients below 2^-126 lose
// their digits: {2^-132, -2^-133, -2^-133} gives 2^-149 where the mean is 0.
enum class RetakenReduction { kSum, kMean, kLogSum, kL2, kProd };

// The groups of a reduction over `axes` (an axis listed twice counts once)
// of an input of row-major `dims`, whose output holds `dims` with the
// reduced axes of extent 1, walked out once for the layer.
class RetakenGroups {
public:
    RetakenGroups(RetakenReduction kind, const std::vector<int>& dims, const std::vector<int>& axes);

    // `result`, a device's float reduction of output element `o` (row-major;
    // value(j) reads the input's element at row-major offset j), replaced by
    // the group's value in double where it falls short of the rule: where it
    // is not finite; for L2 below 2^-48, the root of the least sum
    // FloatStatisticsHold takes; for a mean where it is not normal
    // (quotients below 2^-126 are off by up to 2^-150 each, a count times
    // 2^-24 of a normal mean, within a sum's rounding); for a product where
    // it is not normal or lies further from the product in double than the
    // rounding of as many float products as the group has factors (partial
    // products that left float's normal range and came back leave no other
    // mark: {1e-30, 1e-15, 1e30} gives 1.4e-15). Every product group is
    // taken in double to be compared; a result within that rounding stays as
    // it is.
    void RetakeWhereShort(long o, const std::function<double(long)>& value, float& result) const;

private:
    // The reduction of the group of `o` in double.
    double InDouble(long o, const std::function<double(long)>& value) const;

    RetakenReduction kind_;
    std::vector<int> dims_;
    std::vector<bool> reduced_;
    std::vector<long> stride_;
    // The values in each group.
    long count_ = 1;
};

}  // namespace krni

#endif  // KRN_UTILS_NORM_STATISTICS_H_
