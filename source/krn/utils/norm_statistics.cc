#include "krn/utils/norm_statistics.h"

namespace krni {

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
// float's rounding, as RetakeWhereShort says.
bool FloatReductionHolds(RetakenReduction kind, float result) {
    switch (kind) {
        case RetakenReduction::kL2:
            return std::isfinite(result) && result >= 0x1p-48f;
        case RetakenReduction::kMean:
            return std::isnormal(result);
        default:
            return std::isfinite(result);
    }
}

// The reduction of the group of `o` in double, and its count of values.
double GroupInDouble(RetakenReduction kind, const std::vector<int>& dims, const std::vector<int>& axes, long o,
                     const std::function<double(long)>& value, long* group_count) {
    const int rank = static_cast<int>(dims.size());
    std::vector<bool> reduced(rank, false);
    for (int axis : axes) {
        if (axis >= 0 && axis < rank) reduced[axis] = true;
    }
    std::vector<long> stride(rank, 1);
    for (int k = rank - 2; k >= 0; --k) stride[k] = stride[k + 1] * dims[k + 1];
    // o's place over the kept axes; the group spans the reduced ones.
    long base = 0, count = 1;
    for (int k = rank - 1; k >= 0; --k) {
        if (reduced[k]) {
            count *= dims[k];
        } else {
            base += o % dims[k] * stride[k];
            o /= dims[k];
        }
    }
    *group_count = count;
    const auto at = [&](long g) {
        long offset = base;
        for (int k = rank - 1; k >= 0; --k) {
            if (!reduced[k]) continue;
            offset += g % dims[k] * stride[k];
            g /= dims[k];
        }
        return value(offset);
    };
    if (kind == RetakenReduction::kL2) {
        return NormInDouble(2, 0.0f, count, at);
    }
    if (kind == RetakenReduction::kProd) {
        double product = 1.0;
        for (long g = 0; g < count; ++g) product *= at(g);
        return product;
    }
    double sum = 0.0;
    for (long g = 0; g < count; ++g) sum += at(g);
    return kind == RetakenReduction::kMean ? sum / count : kind == RetakenReduction::kLogSum ? std::log(sum) : sum;
}

}  // namespace

void RetakeWhereShort(RetakenReduction kind, const std::vector<int>& dims, const std::vector<int>& axes, long o,
                      const std::function<double(long)>& value, float& result) {
    const bool product = kind == RetakenReduction::kProd;
    if (!product && FloatReductionHolds(kind, result)) {
        return;
    }
    long count = 0;
    const double exact = GroupInDouble(kind, dims, axes, o, value, &count);
    if (product && std::isnormal(result) &&
        std::fabs(static_cast<double>(result) - exact) <= static_cast<double>(count) * 0x1p-23 * std::fabs(exact)) {
        return;
    }
    result = static_cast<float>(exact);
}

}  // namespace krni
