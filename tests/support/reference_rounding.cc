// The reference's account of float rounding: how far a device computing in
// float may hold each element from the rule's value in double, carried from
// the operands through each kind, and the open elements it bounds.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

const double kInfinity = std::numeric_limits<double>::infinity();

bool FloatValued(krni::DataType type) { return type == krni::DATA_TYPE_FLOAT || type == krni::DATA_TYPE_HALF; }

// Kinds whose rules give each element's spread, and none where the element is
// exact: those whose outputs are elements of their inputs or fills, unrounded
// (Moved), and a Cast, which rounds by its narrowing alone.
const std::set<krni::LayerType>& ExactWhereTheirInputsAre() {
    static const std::set<krni::LayerType> kinds = {
        krni::LAYER_RESHAPE,        krni::LAYER_FLATTEN,          krni::LAYER_SQUEEZE,   krni::LAYER_UNSQUEEZE,
        krni::LAYER_PERMUTE,        krni::LAYER_CONCAT,           krni::LAYER_SPLITING,  krni::LAYER_SPLITV,
        krni::LAYER_STRIDED_SLICE,  krni::LAYER_STRIDED_SLICE_V2, krni::LAYER_GATHER,    krni::LAYER_GATHERND,
        krni::LAYER_SCATTER,        krni::LAYER_SCATTER_ELEMENTS, krni::LAYER_SCATTER_ND, krni::LAYER_REPEAT,
        krni::LAYER_EXPAND,         krni::LAYER_PAD,              krni::LAYER_PADV2,     krni::LAYER_TOPK,
        krni::LAYER_SHUFFLE_CHANNEL, krni::LAYER_PIXEL_SHUFFLE,   krni::LAYER_WHERE,     krni::LAYER_ONEHOT,
        krni::LAYER_CONSTANT_OF_SHAPE, krni::LAYER_CAST,
    };
    return kinds;
}

}  // namespace

double RoundingOf(double magnitude) { return 16.0 * std::numeric_limits<float>::epsilon() * magnitude; }

double Spacing(double value) {
    const float at = static_cast<float>(std::fabs(value));
    if (!std::isfinite(at)) return 0.0;
    return static_cast<double>(std::nextafter(at, std::numeric_limits<float>::infinity())) - at;
}

double SumRounding(size_t terms, double magnitudes) {
    return static_cast<double>(terms) * std::numeric_limits<float>::epsilon() * magnitudes;
}

double Scaled(double magnitude, double spread) {
    if (!(spread > 0.0)) return 0.0;
    return std::isinf(spread) ? kInfinity : magnitude * spread;
}

double SpreadAt(const RefTensor& tensor, size_t i) { return i < tensor.spread.size() ? tensor.spread[i] : 0.0; }

double LargestSpread(const RefTensor& tensor) {
    double largest = 0.0;
    for (double s : tensor.spread) largest = std::isnan(s) ? kInfinity : std::max(largest, s);
    return largest;
}

double Carried(const std::function<double(double)>& f, double x, double spread) {
    if (!(spread > 0.0)) return 0.0;
    const double at = f(x);
    if (!std::isfinite(at) || !std::isfinite(spread)) return std::isfinite(at) ? kInfinity : 0.0;
    // 32 steps follow the kinds' functions over the few spacings a rounding
    // spans, turning once at most; samples that turn more often (a sine over
    // many periods) do not resolve it, and the value is any at all.
    const int kSteps = 32;
    double moved = 0.0, last = 0.0, rise = 0.0;
    int turns = 0;
    for (int k = 0; k <= kSteps; ++k) {
        const double t = x - spread + 2.0 * spread * k / kSteps;
        const double v = f(t);
        if (!std::isfinite(v)) return kInfinity;
        moved = std::max(moved, std::fabs(v - at));
        if (k > 0 && v != last) {
            if (rise != 0.0 && (v - last > 0) != (rise > 0)) ++turns;
            rise = v - last;
        }
        last = v;
    }
    return turns > 2 ? kInfinity : moved;
}

void LeaveOpenNearZero(krni::LayerType kind, double low, double high, size_t i, RefTensor* out) {
    RefTensor::Bound bound;
    bound.element = i;
    auto& ranges = bound.ranges;
    switch (kind) {
        case krni::LAYER_SIGN:
            if (low < 0) ranges.push_back({-1.0, -1.0});
            ranges.push_back({0.0, 0.0});
            if (high > 0) ranges.push_back({1.0, 1.0});
            break;
        case krni::LAYER_SQRT:
            if (high >= 0) ranges.push_back({0.0, std::sqrt(high)});
            bound.nan = low < 0;
            break;
        case krni::LAYER_LOG:
            if (high >= 0) ranges.push_back({-kInfinity, high > 0 ? std::log(high) : -kInfinity});
            bound.nan = low < 0;
            break;
        case krni::LAYER_RSQRT:
            if (high >= 0) ranges.push_back({high > 0 ? 1.0 / std::sqrt(high) : kInfinity, kInfinity});
            // A zero of either sign: 1 / sqrt(-0) is -inf.
            if (low <= 0) ranges.push_back({-kInfinity, -kInfinity});
            bound.nan = low < 0;
            break;
        case krni::LAYER_RECIPROCAL:
            // A reciprocal of zero keeps the zero.
            if (low < 0) ranges.push_back({-kInfinity, 1.0 / low});
            ranges.push_back({0.0, 0.0});
            if (high > 0) ranges.push_back({1.0 / high, kInfinity});
            break;
        default:
            return;
    }
    LeaveOpen(out, i);
    out->bounds.push_back(bound);
}

void LeaveCastOpen(krni::DataType to, double low, double high, size_t i, RefTensor* out) {
    const double first = Saturated(krni::DATA_TYPE_INT32, low), last = Saturated(krni::DATA_TYPE_INT32, high);
    if (first == last) return;
    RefTensor::Bound bound;
    bound.element = i;
    // Held to exactly the numbers the input's rounding reaches.
    bound.exact = true;
    if (to == krni::DATA_TYPE_INT8) {
        // Its low 8 bits: any of them once the numbers span 256.
        if (last - first >= 255) {
            bound.ranges.push_back({-128.0, 127.0});
        } else {
            bound.ranges.push_back({first, last});
            bound.modulus = 256.0;
        }
    } else {
        bound.ranges.push_back({first, last});
    }
    LeaveOpen(out, i);
    out->bounds.push_back(bound);
}

void SpreadByDefault(krni::LayerType kind, const std::vector<RefTensor>& inputs, RefTensor* out) {
    if (!FloatValued(out->type) || !out->spread.empty() || ExactWhereTheirInputsAre().count(kind) > 0) return;
    double carried = 0.0, magnitude = 1.0;
    for (const RefTensor& input : inputs) {
        if (!FloatValued(input.type)) continue;
        carried = std::max(carried, LargestSpread(input));
        for (size_t i = 0; i < input.values.size(); ++i) {
            const double v = std::fabs(input.values[i]) + SpreadAt(input, i);
            if (std::isfinite(v)) magnitude = std::max(magnitude, v);
        }
    }
    out->spread.assign(out->values.size(), carried);
    // A kind that sums or normalises may cancel its operands to near 0: its
    // rounding is of their magnitude, not the result's.
    for (size_t i = 0; i < out->values.size(); ++i) {
        const double v = std::fabs(out->values[i]);
        out->spread[i] += RoundingOf((std::isfinite(v) ? v : 0.0) + magnitude);
    }
}

RefTensor Moved(const std::vector<const RefTensor*>& from, krni::DataType type, const krni::DimsVector& dims,
                const std::function<Source(size_t)>& source, double fill) {
    RefTensor y = Filled(type, dims, fill);
    bool carries = false;
    for (const RefTensor* input : from) carries = carries || (FloatValued(type) && !input->spread.empty());
    if (carries) y.spread.assign(y.values.size(), 0.0);
    for (size_t o = 0; o < y.values.size(); ++o) {
        const Source at = source(o);
        if (at.input == Source::kFill) continue;
        const RefTensor& input = *from[at.input];
        const size_t element = static_cast<size_t>(at.element);
        y.values[o] = input.values[element];
        if (carries) y.spread[o] = SpreadAt(input, element);
    }
    return y;
}

}  // namespace nimbo_test
