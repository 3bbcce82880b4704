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

}  // namespace krni
