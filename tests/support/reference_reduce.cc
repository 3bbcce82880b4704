// The reference's rules of the reduce family: the ten Reduce kinds over a set
// of axes, and Softmax and LogSoftmax along one axis. The normalisations are
// in reference_norm.cc, MatMul and InnerProduct in reference_matrix.cc.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

using krni::DataType;

bool IsInt32(DataType type) { return type == krni::DATA_TYPE_INT32; }
bool FloatValued(DataType type) { return type == krni::DATA_TYPE_FLOAT || type == krni::DATA_TYPE_HALF; }

// ---- the Reduce kinds

// What one kind makes of the values of one output position (in input order,
// never empty): in double, by value. Integer data takes a sum, a product, a
// sum of absolute values and a sum of squares modulo 2^32, as int32
// arithmetic wraps; a mean, a root and a log are taken of the exact sum (a
// few hundred values of int32 fit a double), and lie in or near int32's range.
typedef double (*Reduction)(const std::vector<double>& values, bool ints);

double Exact(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum;
}

double Wrapped(double value) { return Stored(krni::DATA_TYPE_INT32, value); }

double Sum(const std::vector<double>& values, bool ints) { return ints ? Wrapped(Exact(values)) : Exact(values); }

// The mean; of int32 values the exact sum's quotient truncated toward zero,
// however many axes it runs over.
double Mean(const std::vector<double>& values, bool ints) {
    const double mean = Exact(values) / static_cast<double>(values.size());
    return ints ? std::trunc(mean) : mean;
}

// The largest (smallest) value; a NaN among them gives NaN.
double Max(const std::vector<double>& values, bool) {
    double best = -std::numeric_limits<double>::infinity();
    for (double v : values) {
        if (std::isnan(v)) return v;
        if (v > best) best = v;
    }
    return best;
}

double Min(const std::vector<double>& values, bool) {
    double best = std::numeric_limits<double>::infinity();
    for (double v : values) {
        if (std::isnan(v)) return v;
        if (v < best) best = v;
    }
    return best;
}

uint32_t Word(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

double Prod(const std::vector<double>& values, bool ints) {
    if (ints) {
        uint32_t product = 1;
        for (double v : values) product *= Word(v);
        return static_cast<int32_t>(product);
    }
    double product = 1;
    for (double v : values) product *= v;
    return product;
}

double L1(const std::vector<double>& values, bool ints) {
    double sum = 0;
    for (double v : values) sum += std::fabs(v);
    return ints ? Wrapped(sum) : sum;
}

double SumSquare(const std::vector<double>& values, bool ints) {
    if (ints) {
        uint32_t sum = 0;
        for (double v : values) sum += Word(v) * Word(v);
        return static_cast<int32_t>(sum);
    }
    double sum = 0;
    for (double v : values) sum += v * v;
    return sum;
}

// The root of the sum of squares, taken once whatever the axes.
double L2(const std::vector<double>& values, bool) {
    double sum = 0;
    for (double v : values) sum += v * v;
    return std::sqrt(sum);
}

double LogSum(const std::vector<double>& values, bool) { return std::log(Exact(values)); }

// log of the sum of exponentials, shifted by the largest value so that no
// exponential overflows.
double LogSumExp(const std::vector<double>& values, bool) {
    const double top = Max(values, false);
    if (!std::isfinite(top)) {
        double sum = 0;
        for (double v : values) sum += std::exp(v);
        return std::log(sum);
    }
    double sum = 0;
    for (double v : values) sum += std::exp(v - top);
    return top + std::log(sum);
}

struct ReduceKind {
    krni::LayerType type;
    Reduction reduce;
};

const ReduceKind kReduceKinds[] = {
    {krni::LAYER_REDUCE_SUM, Sum},         {krni::LAYER_REDUCE_MEAN, Mean},
    {krni::LAYER_REDUCE_MAX, Max},         {krni::LAYER_REDUCE_MIN, Min},
    {krni::LAYER_REDUCE_PROD, Prod},       {krni::LAYER_REDUCE_L1, L1},
    {krni::LAYER_REDUCE_L2, L2},           {krni::LAYER_REDUCE_LOG_SUM, LogSum},
    {krni::LAYER_REDUCE_LOG_SUM_EXP, LogSumExp}, {krni::LAYER_REDUCE_SUM_SQUARE, SumSquare},
};

}  // namespace

// The terms' spreads carried through the kind and the rounding of its partial
// sums, which lie within the sum of the terms' magnitudes whatever the
// order. An infinite spread reaches only the groups that read it.
double ReducedSpread(krni::LayerType kind, const std::vector<double>& v, const std::vector<double>& s, double out) {
    const size_t n = v.size();
    double carried = 0.0, largest = 0.0, magnitudes = 0.0, squares = 0.0, squared = 0.0, top = -HUGE_VAL;
    for (size_t j = 0; j < n; ++j) {
        const double a = std::fabs(v[j]);
        carried += s[j];
        largest = std::max(largest, s[j]);
        if (std::isfinite(a)) magnitudes += a;
        if (std::isfinite(a)) squares += a * a;
        // (a + s)^2 - a^2 bounds how far a square moves.
        squared += std::isinf(s[j]) ? s[j] : (2.0 * a + s[j]) * s[j];
        if (v[j] > top) top = v[j];
    }
    const double own = std::isfinite(out) ? RoundingOf(std::fabs(out)) : 0.0;
    switch (kind) {
        case krni::LAYER_REDUCE_SUM:
        case krni::LAYER_REDUCE_L1:
            return carried + SumRounding(n, magnitudes);
        case krni::LAYER_REDUCE_MEAN:
            return (carried + SumRounding(n, magnitudes)) / static_cast<double>(n) + own;
        case krni::LAYER_REDUCE_MAX:
        case krni::LAYER_REDUCE_MIN:
            // A pick: the largest of the terms moves by at most the most any moves.
            return largest;
        case krni::LAYER_REDUCE_SUM_SQUARE:
            return squared + SumRounding(n + 1, squares);
        case krni::LAYER_REDUCE_L2:
            // |sqrt(a) - sqrt(b)| <= sqrt(|a - b|).
            return std::sqrt(squared + SumRounding(n + 1, squares)) + own;
        case krni::LAYER_REDUCE_PROD: {
            double reach = 1.0, held = 1.0;
            for (size_t j = 0; j < n; ++j) {
                if (std::isinf(s[j])) return HUGE_VAL;
                reach *= std::fabs(v[j]) + s[j];
                held *= std::fabs(v[j]);
            }
            return std::isfinite(reach) ? reach - held + SumRounding(n, reach) : HUGE_VAL;
        }
        case krni::LAYER_REDUCE_LOG_SUM: {
            double sum = 0.0;
            for (double x : v) sum += x;
            return Carried([](double x) { return std::log(x); }, sum, carried + SumRounding(n, magnitudes)) + own;
        }
        case krni::LAYER_REDUCE_LOG_SUM_EXP: {
            // It moves by at most the most a term moves; the sum of the
            // exponentials of the terms less the largest lies in [1, n], and
            // each of those rounds by the epsilons of its exponent.
            double shifted = 0.0;
            for (double x : v) {
                if (std::isfinite(x - top)) shifted = std::max(shifted, std::fabs(x - top));
            }
            return largest + own + 2.0 * RoundingOf(static_cast<double>(n) + shifted);
        }
        default:
            return carried + own + SumRounding(n, magnitudes);
    }
}

namespace {

// A computed value as an element of the output type: an integer output takes
// it truncated toward zero and held to its range.
double AsOutput(DataType type, double value) { return IsInt32(type) ? Saturated(type, value) + 0.0 : value; }

// The input reduced over the record's axes: every axis when it lists none or
// sets all_reduce; a negative axis counts from the end, and an axis listed
// twice counts once. keep_dims keeps each reduced axis with extent 1, else
// drops it (reducing every axis then gives no dims). Float and int32 data.
RuleResult ReduceRule(const RuleCall& call) {
    const auto* param = ParamOf<krni::ReduceLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    Reduction reduce = nullptr;
    for (const ReduceKind& kind : kReduceKinds) {
        if (kind.type == call.layer->type) reduce = kind.reduce;
    }
    if (!reduce) return Uncovered("no reduction for the kind");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    if (x.type != krni::DATA_TYPE_FLOAT && !IsInt32(x.type)) return NoValue("data of other than float or int32");
    const int rank = static_cast<int>(x.dims.size());
    std::set<int> reduced;
    if (param->axes.empty() || param->all_reduce != 0) {
        for (int a = 0; a < rank; ++a) reduced.insert(a);
    } else {
        for (int axis : param->axes) {
            int a = 0;
            if (!NormalisedAxis(axis, rank, &a)) {
                return NoValue("axis " + std::to_string(axis) + " outside " + DimsText(x.dims));
            }
            reduced.insert(a);
        }
    }
    krni::DimsVector kept = x.dims, out_dims;
    for (int a = 0; a < rank; ++a) {
        if (!reduced.count(a)) {
            out_dims.push_back(x.dims[static_cast<size_t>(a)]);
        } else {
            kept[static_cast<size_t>(a)] = 1;
            if (param->keep_dims != 0) out_dims.push_back(1);
        }
    }
    // An empty input reduces to an empty output; outputs of no values to reduce have none.
    if (CountOf(x.dims) == 0 && CountOf(kept) > 0) return NoValue("a reduction over no values");
    std::vector<std::vector<double>> groups(static_cast<size_t>(CountOf(kept))), spreads(groups.size());
    for (size_t i = 0; i < x.values.size(); ++i) {
        std::vector<int> at = IndexOf(x.dims, static_cast<int64_t>(i));
        for (int a : reduced) at[static_cast<size_t>(a)] = 0;
        const size_t group = static_cast<size_t>(OffsetOf(kept, at));
        groups[group].push_back(x.values[i]);
        spreads[group].push_back(SpreadAt(x, i));
    }
    RefTensor y = Filled(x.type, out_dims);
    const bool ints = IsInt32(x.type);
    for (size_t o = 0; o < groups.size(); ++o) y.values[o] = AsOutput(x.type, reduce(groups[o], ints));
    if (!ints) {
        y.spread.resize(y.values.size());
        for (size_t o = 0; o < groups.size(); ++o) {
            y.spread[o] = ReducedSpread(call.layer->type, groups[o], spreads[o], y.values[o]);
        }
    }
    return Gives(y);
}

// ---- Softmax and LogSoftmax

// exp(x - max) over the sum of them along the axis (the log of it: x - max -
// log of the sum, which stays finite where the quotient underflows). The axis
// counts from the end when negative; outside the dims the rule gives no value.
template <bool kLog>
RuleResult SoftmaxRule(const RuleCall& call) {
    int axis_field = 0;
    if (const auto* param = ParamOf<krni::SoftmaxLayerParam>(call)) {
        axis_field = param->axis;
    } else if (const auto* log_param = ParamOf<krni::LogSoftmaxLayerParam>(call)) {
        axis_field = log_param->axis;
    } else {
        return Uncovered("a record of another class");
    }
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    int axis = 0;
    if (!NormalisedAxis(axis_field, static_cast<int>(x.dims.size()), &axis)) {
        return NoValue("axis " + std::to_string(axis_field) + " outside " + DimsText(x.dims));
    }
    const AlongAxis along = AlongAxisOf(x.dims, axis);
    RefTensor y = Filled(x.type, x.dims);
    for (int64_t o = 0; o < along.outer; ++o) {
        for (int64_t i = 0; i < along.inner; ++i) {
            double top = -std::numeric_limits<double>::infinity();
            for (int64_t c = 0; c < along.extent; ++c) {
                const double v = x.values[static_cast<size_t>(along.At(o, c, i))];
                top = std::isnan(v) || v > top ? v : top;
            }
            // All of them -inf (or one +inf): the shift by an infinite top
            // would make NaNs; exp(x) then gives what the quotient is.
            const double shift = std::isfinite(top) ? top : 0.0;
            double sum = 0;
            for (int64_t c = 0; c < along.extent; ++c) {
                sum += std::exp(x.values[static_cast<size_t>(along.At(o, c, i))] - shift);
            }
            // Its row's spreads alone move an element: a move of each input
            // by at most m scales each exponential, and so their sum, by at
            // most e^m either way (the log moves by at most m).
            double m = 0.0;
            for (int64_t c = 0; c < along.extent; ++c) m = std::max(m, SpreadAt(x, static_cast<size_t>(along.At(o, c, i))));
            const double n = static_cast<double>(along.extent);
            for (int64_t c = 0; c < along.extent; ++c) {
                const size_t at = static_cast<size_t>(along.At(o, c, i));
                const double v = kLog ? x.values[at] - shift - std::log(sum) : std::exp(x.values[at] - shift) / sum;
                y.values[at] = AsOutput(x.type, v);
                if (!FloatValued(x.type)) continue;
                y.spread.resize(y.values.size());
                // Its own rounding: of the shifted input (by its magnitude),
                // its exponential, the sum of n of them and the quotient.
                const double gap = std::isfinite(x.values[at] - shift) ? std::fabs(x.values[at] - shift) : 0.0;
                if (kLog) {
                    const double log_sum = std::isfinite(std::log(sum)) ? std::fabs(std::log(sum)) : 0.0;
                    const double held = std::isfinite(x.values[at]) ? std::fabs(x.values[at]) : 0.0;
                    y.spread[at] = SpreadAt(x, at) + m + RoundingOf(held + std::fabs(shift) + log_sum + n);
                } else {
                    const double moved = std::isinf(m) ? 1.0 : std::min(1.0, v * std::expm1(2.0 * m));
                    y.spread[at] = moved + RoundingOf(v * (1.0 + gap + n));
                }
            }
        }
    }
    return Gives(y);
}

}  // namespace

void AddReduceRules(RuleTable* table) {
    for (const ReduceKind& kind : kReduceKinds) (*table)[kind.type] = ReduceRule;
    (*table)[krni::LAYER_SOFTMAX] = SoftmaxRule<false>;
    (*table)[krni::LAYER_LOGSOFTMAX] = SoftmaxRule<true>;
}

}  // namespace nimbo_test
