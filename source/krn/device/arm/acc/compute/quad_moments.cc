#include "krn/device/arm/acc/compute/quad_moments.h"

namespace krni {

namespace {

constexpr int kChains = 8;

// A compensated accumulator: s holds the sum, c what its last add lost.
struct Compensated {
    Float4 s, c;
    void Add(const Float4& v) {
        const Float4 y = v - c;
        const Float4 t = s + y;
        c = (t - s) - y;
        s = t;
    }
};

Float4 Total(const Float4& tail, const Compensated* chains) {
    Float4 total = tail;
    for (int k = 0; k < kChains; ++k) total += chains[k].s;
    return total;
}

}  // namespace

Float4 QuadSum(const float* x, long quads) {
    const long whole = quads / kChains * kChains;
    Compensated chains[kChains];
    for (long q = 0; q < whole; q += kChains) {
        for (int k = 0; k < kChains; ++k) chains[k].Add(Float4::load(x + (q + k) * 4));
    }
    Float4 tail;
    for (long q = whole; q < quads; ++q) tail += Float4::load(x + q * 4);
    return Total(tail, chains);
}

void QuadDeviations(const float* x, long quads, const Float4& mean, Float4* deviations, Float4* squares) {
    const long whole = quads / kChains * kChains;
    // The deviations sum to an ulp of the mean or so: a plain sum holds them.
    Float4 plain[kChains];
    Compensated chains[kChains];
    for (long q = 0; q < whole; q += kChains) {
        for (int k = 0; k < kChains; ++k) {
            const Float4 d = Float4::load(x + (q + k) * 4) - mean;
            plain[k] += d;
            chains[k].Add(d * d);
        }
    }
    Float4 tail, tail_squares;
    for (long q = whole; q < quads; ++q) {
        const Float4 d = Float4::load(x + q * 4) - mean;
        tail += d;
        tail_squares += d * d;
    }
    for (int k = 0; k < kChains; ++k) tail += plain[k];
    *deviations = tail;
    *squares = Total(tail_squares, chains);
}

void QuadMoments(const Float4& deviations, const Float4& squares, float count, Float4* shift, Float4* variance) {
    const Float4 n(count);
    *shift = deviations / n;
    // Never below 0, which rounding could reach where every value is alike.
    *variance = Float4::max(squares / n - *shift * *shift, Float4(0.0f));
}

}  // namespace krni
