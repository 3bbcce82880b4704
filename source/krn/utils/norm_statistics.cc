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

double ReducedInDouble(RetakenReduction kind, const std::vector<int>& dims, const std::vector<int>& axes, long o,
                       const std::function<double(long)>& value) {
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

}  // namespace krni
