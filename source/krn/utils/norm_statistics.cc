/*
 * Takes in double the statistics and reductions whose float versions can overflow, vanish or lose
 * digits. For reductions, the constructor works out strides and group size once; afterwards each
 * output element's float result is tested and, where it falls short, replaced by a walk over its
 * group in double.
 */
#include "krn/utils/norm_statistics.h"

namespace krni {

// For {1, 3} and eps 0 the mean is 2, the variance 1 and r 1. An n of 0 makes both NaN.
Standardiser::Standardiser(const float* x, long n, float eps, long stride) {
    double sum = 0.0;
    for (long i = 0; i < n; ++i) sum += x[i * stride];
    mean = sum / n;
    double squares = 0.0;
    for (long i = 0; i < n; ++i) {
        const double d = x[i * stride] - mean;
        squares += d * d;
    }
    r = 1.0 / std::sqrt(squares / n + eps);
}

namespace {

// Whether a float result other than a product's is the rule's value to
// float's rounding, as RetakenGroups::RetakeWhereShort says.
bool FloatReductionHolds(RetakenReduction kind, float result) {
    switch (kind) {
        case RetakenReduction::kL2:
            return std::isfinite(result) && result >= 0x1p-48f;
        case RetakenReduction::kMean:
            return std::isnormal(result);
        // Sums and log sums land here; products never do, as the caller compares them with the
        // double value.
        default:
            return std::isfinite(result);
    }
}

}  // namespace

RetakenGroups::RetakenGroups(RetakenReduction kind, const std::vector<int>& dims, const std::vector<int>& axes)
    : kind_(kind), dims_(dims), reduced_(dims.size(), false), stride_(dims.size(), 1) {
    const int rank = static_cast<int>(dims.size());
    for (int axis : axes) {
        // Axes outside the rank are ignored, negative ones included, and a repeated axis just sets
        // its flag again.
        if (axis >= 0 && axis < rank) reduced_[axis] = true;
    }
    // Dims {2, 3, 4} give strides {12, 4, 1}.
    for (int k = rank - 2; k >= 0; --k) stride_[k] = stride_[k + 1] * dims[k + 1];
    for (int k = 0; k < rank; ++k) {
        if (reduced_[k]) count_ *= dims[k];
    }
}

double RetakenGroups::InDouble(long o, const std::function<double(long)>& value) const {
    const int rank = static_cast<int>(dims_.size());
    // o's place over the kept axes; the group spans the reduced ones.
    long base = 0;
    // Peels o's coordinates off the kept axes, last first. With dims {2, 3, 4} and axis 1 reduced,
    // o = 5 gives base 13, and the group reads offsets 13, 17 and 21.
    for (int k = rank - 1; k >= 0; --k) {
        if (!reduced_[k]) {
            base += o % dims_[k] * stride_[k];
            o /= dims_[k];
        }
    }
    const auto at = [&](long g) {
        long offset = base;
        for (int k = rank - 1; k >= 0; --k) {
            if (!reduced_[k]) continue;
            offset += g % dims_[k] * stride_[k];
            g /= dims_[k];
        }
        return value(offset);
    };
    if (kind_ == RetakenReduction::kL2) {
        return NormInDouble(2, 0.0f, count_, at);
    }
    if (kind_ == RetakenReduction::kProd) {
        double product = 1.0;
        for (long g = 0; g < count_; ++g) product *= at(g);
        return product;
    }
    double sum = 0.0;
    for (long g = 0; g < count_; ++g) sum += at(g);
    return kind_ == RetakenReduction::kMean ? sum / count_ : kind_ == RetakenReduction::kLogSum ? std::log(sum) : sum;
}

void RetakenGroups::RetakeWhereShort(long o, const std::function<double(long)>& value, float& result) const {
    const bool product = kind_ == RetakenReduction::kProd;
    if (!product && FloatReductionHolds(kind_, result)) {
        return;
    }
    const double exact = InDouble(o, value);
    // A NaN product in double fails this comparison, so it replaces the float result.
    if (product && std::isnormal(result) &&
        std::fabs(static_cast<double>(result) - exact) <= static_cast<double>(count_) * 0x1p-23 * std::fabs(exact)) {
        return;
    }
    result = static_cast<float>(exact);
}

}  // namespace krni
