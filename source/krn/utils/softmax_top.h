#ifndef KRN_UTILS_SOFTMAX_TOP_H_
#define KRN_UTILS_SOFTMAX_TOP_H_

// Softmax shifts by the column's maximum so that the sum of exponentials
// stays finite. A maximum of +inf makes that shift inf - inf and every value
// NaN, where the quotient exp(x) / sum exp(x) gives inf / inf (NaN) only at
// the +inf entries and finite / inf (0; its log -inf) at the rest. Every
// device writes such a column through this one statement. A NaN anywhere in
// the column makes the sum, and so every value, NaN. An all -inf column
// (sum 0, 0 / 0) needs nothing here: the shift gives NaN there already.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace krni {

inline bool SoftmaxTopIsInfinite(float top) {
    return top == std::numeric_limits<float>::infinity();
}

// The softmax (take_log: its log) of x in a column whose maximum is +inf and
// which holds a NaN or not.
inline float SoftmaxBesideInfiniteTop(float x, bool column_has_nan, bool take_log) {
    if (column_has_nan || SoftmaxTopIsInfinite(x)) return std::numeric_limits<float>::quiet_NaN();
    return take_log ? -std::numeric_limits<float>::infinity() : 0.0f;
}

// The softmax (take_log: its log) of the count values read through at(k),
// whose maximum is +inf, written through put(k, y). Each value is read
// before its own write, so input and output may alias.
template <typename At, typename Put>
void SoftmaxOfInfiniteTop(size_t count, At at, Put put, bool take_log) {
    bool has_nan = false;
    for (size_t k = 0; k < count; ++k) has_nan = has_nan || std::isnan(at(k));
    for (size_t k = 0; k < count; ++k) put(k, SoftmaxBesideInfiniteTop(at(k), has_nan, take_log));
}

// The columns of a [count x inner] slab of floats (column i at i, i + inner,
// ...) whose maximum in top[i] is +inf, for a device whose loops run over
// all columns at once: Hold reads them before those loops, Write puts their
// values after, so a slab written in place still gives them.
class SoftmaxHeldColumns {
public:
    void Hold(const float* x, const float* top, int64_t count, int64_t inner, bool take_log) {
        values_.clear();
        columns_.clear();
        for (int64_t i = 0; i < inner; ++i) {
            if (!SoftmaxTopIsInfinite(top[i])) continue;
            columns_.push_back(i);
            SoftmaxOfInfiniteTop(
                static_cast<size_t>(count), [&](size_t c) { return x[static_cast<int64_t>(c) * inner + i]; },
                [&](size_t, float v) { values_.push_back(v); }, take_log);
        }
        count_ = count;
        inner_ = inner;
    }
    void Write(float* y) const {
        for (size_t n = 0; n < columns_.size(); ++n)
            for (int64_t c = 0; c < count_; ++c)
                y[c * inner_ + columns_[n]] = values_[n * static_cast<size_t>(count_) + static_cast<size_t>(c)];
    }

private:
    std::vector<float> values_;
    std::vector<int64_t> columns_;
    int64_t count_ = 0;
    int64_t inner_ = 0;
};

}  // namespace krni

#endif  // KRN_UTILS_SOFTMAX_TOP_H_
