// The reference's rules of the normalisations. LayerNorm, InstanceNorm and
// GroupNorm standardise a set of values each: the variance is taken around
// the mean, in two passes in double, so it is never negative and stays right
// where the mean is large against the spread. LRN and Normalize divide by a
// norm across the channels of NCHW data.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "krn/interpreter/layer_param/group_norm_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

// The mean of the values at `offsets` of x and the reciprocal of
// sqrt(variance + eps), the variance taken around the mean. With a variance
// and eps of 0 the reciprocal is infinite, and a value equal to the mean
// standardises to 0 x inf, NaN: a set of equal values has no spread to
// divide by.
struct Moments {
    double mean = 0;
    double reciprocal = 0;
    // How far, in units of the root, the set's values may move: by their
    // largest spread and the rounding of the sums of the mean and the
    // variance, (n + 2) epsilons of their largest magnitude.
    double reach = 0;
};

Moments MomentsOf(const RefTensor& x, const std::vector<int64_t>& offsets, double eps) {
    Moments m;
    double sum = 0, moved = 0, largest = 0;
    for (int64_t at : offsets) {
        const double v = x.values[static_cast<size_t>(at)];
        sum += v;
        moved = std::max(moved, SpreadAt(x, static_cast<size_t>(at)));
        if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    }
    m.mean = sum / static_cast<double>(offsets.size());
    double squares = 0;
    for (int64_t at : offsets) {
        const double d = x.values[static_cast<size_t>(at)] - m.mean;
        squares += d * d;
    }
    m.reciprocal = 1.0 / std::sqrt(squares / static_cast<double>(offsets.size()) + eps);
    m.reach = (moved + SumRounding(offsets.size() + 2, largest)) * m.reciprocal;
    return m;
}

double Standardised(const Moments& m, double x, double scale, double bias) {
    return (x - m.mean) * m.reciprocal * scale + bias;
}

// How far a float computation may hold element `at` of x, standardised and
// then scaled and shifted by weights within their spreads, from the rule's
// value y. A move of each value of the set by at most d moves a deviation by
// 2 d and the root of the variance (eps in it) by d, so the standardised z by
// (2 + |z|) d r / (1 - d r): at most twice (2 + |z|) d r while d r is below
// 1/2, and any value past that (the variance may vanish).
double StandardisedSpread(const Moments& m, const RefTensor& x, size_t at, double scale, double scale_spread,
                          double bias_spread, double y) {
    const double z = (x.values[at] - m.mean) * m.reciprocal;
    if (!std::isfinite(z) || !std::isfinite(y)) return 0.0;
    const double moved = m.reach < 0.5 ? 2.0 * (2.0 + std::fabs(z)) * m.reach : HUGE_VAL;
    return Scaled(std::fabs(scale), moved) + Scaled(std::fabs(z), scale_spread) + Scaled(scale_spread, moved) +
           bias_spread + RoundingOf(std::fabs(y) + std::fabs(z * scale) + std::fabs(y - z * scale));
}

// LayerNorm: each row of the trailing `reduce_dims_size` dims standardised,
// then element k of the row scaled by input 1 [k] and shifted by input 2 [k].
// Scale and bias have exactly those trailing dims; float data.
RuleResult LayerNorm(const RuleCall& call) {
    const auto* param = ParamOf<krni::LayerNormLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.size() < 3) return NoValue("no scale or bias input");
    const RefTensor &x = call.inputs[0], &scale = call.inputs[1], &bias = call.inputs[2];
    if (x.type != krni::DATA_TYPE_FLOAT) return NoValue("data of other than float");
    const int trailing = param->reduce_dims_size;
    if (trailing < 1 || static_cast<size_t>(trailing) > x.dims.size() || scale.dims.size() != static_cast<size_t>(trailing) ||
        bias.dims != scale.dims) {
        return NoValue("scale " + DimsText(scale.dims) + " and bias " + DimsText(bias.dims) + " are not the " +
                       std::to_string(trailing) + " trailing dims of " + DimsText(x.dims));
    }
    const krni::DimsVector row_dims(x.dims.end() - trailing, x.dims.end());
    if (row_dims != scale.dims) return NoValue("scale " + DimsText(scale.dims) + " is not the trailing dims of " + DimsText(x.dims));
    const int64_t inner = CountOf(row_dims);
    if (inner <= 0) return NoValue("rows of no values");
    const int64_t rows = CountOf(x.dims) / inner;
    RefTensor y = Filled(x.type, x.dims);
    y.spread.resize(y.values.size());
    std::vector<int64_t> offsets(static_cast<size_t>(inner));
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t k = 0; k < inner; ++k) offsets[static_cast<size_t>(k)] = r * inner + k;
        const Moments m = MomentsOf(x, offsets, param->eps);
        for (int64_t k = 0; k < inner; ++k) {
            const size_t at = static_cast<size_t>(r * inner + k), w = static_cast<size_t>(k);
            y.values[at] = Standardised(m, x.values[at], scale.values[w], bias.values[w]);
            y.spread[at] = StandardisedSpread(m, x, at, scale.values[w], SpreadAt(scale, w), SpreadAt(bias, w), y.values[at]);
        }
    }
    return Gives(y);
}

// InstanceNorm: each (n, c) plane standardised, then scaled and shifted by
// the record's scale[c] and bias[c] (a bias record with no values adds 0).
// Float data of two dims at least, one scale per channel at least.
RuleResult InstanceNorm(const RuleCall& call) {
    const auto* param = ParamOf<krni::InstanceNormLayerParam>(call);
    const auto* weights = ResourceOf<krni::InstanceNormLayerResource>(call);
    if (!param || !weights) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    if (x.type != krni::DATA_TYPE_FLOAT) return NoValue("data of other than float");
    ChannelView view;
    if (!ChannelViewOf(x.dims, &view)) return NoValue("no channel axis in " + DimsText(x.dims));
    RefTensor scale, bias;
    if (!TensorOf(weights->scale_handle, &scale) || scale.type != krni::DATA_TYPE_FLOAT) {
        return Uncovered("a scale record of a type not covered");
    }
    const bool biased = weights->bias_handle.GetDataCount() > 0;
    if (biased && (!TensorOf(weights->bias_handle, &bias) || bias.type != krni::DATA_TYPE_FLOAT)) {
        return Uncovered("a bias record of a type not covered");
    }
    if (static_cast<int64_t>(scale.values.size()) < view.c || (biased && static_cast<int64_t>(bias.values.size()) < view.c)) {
        return NoValue(std::to_string(scale.values.size()) + " scales and " + std::to_string(bias.values.size()) +
                       " biases for " + std::to_string(view.c) + " channels");
    }
    // Data of no element (an empty plane) standardises to no element.
    if (CountOf(x.dims) == 0) return Gives(Filled(x.type, x.dims));
    RefTensor y = Filled(x.type, x.dims);
    y.spread.resize(y.values.size());
    std::vector<int64_t> offsets(static_cast<size_t>(view.plane));
    for (int64_t b = 0; b < view.n; ++b) {
        for (int64_t ch = 0; ch < view.c; ++ch) {
            for (int64_t i = 0; i < view.plane; ++i) offsets[static_cast<size_t>(i)] = view.At(b, ch, i);
            const Moments m = MomentsOf(x, offsets, param->eps);
            const double s = scale.values[static_cast<size_t>(ch)];
            const double t = biased ? bias.values[static_cast<size_t>(ch)] : 0.0;
            for (int64_t at : offsets) {
                const size_t e = static_cast<size_t>(at);
                y.values[e] = Standardised(m, x.values[e], s, t);
                y.spread[e] = StandardisedSpread(m, x, e, s, 0.0, 0.0, y.values[e]);
            }
        }
    }
    return Gives(y);
}

// GroupNorm: the channels of each sample split into `group` groups of C /
// group channels, each group's planes standardised together, then channel c
// scaled by input 1 [c] and shifted by input 2 [c] (by 0 without input 2, or
// when it holds no values). C a multiple of the groups, one scale per
// channel at least, and as many biases when there are any.
RuleResult GroupNorm(const RuleCall& call) {
    const auto* param = ParamOf<krni::GroupNormLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.size() < 2) return NoValue("no scale input");
    const RefTensor &x = call.inputs[0], &scale = call.inputs[1];
    RefTensor bias = call.inputs.size() > 2 ? call.inputs[2] : RefTensor();
    if (bias.values.empty()) bias.values.assign(scale.values.size(), 0.0);
    if (x.type != krni::DATA_TYPE_FLOAT) return NoValue("data of other than float");
    ChannelView view;
    if (!ChannelViewOf(x.dims, &view)) return NoValue("no channel axis in " + DimsText(x.dims));
    const int64_t groups = param->group;
    if (groups <= 0 || view.c % groups != 0) {
        return NoValue(std::to_string(view.c) + " channels in " + std::to_string(groups) + " groups");
    }
    if (static_cast<int64_t>(scale.values.size()) < view.c || static_cast<int64_t>(bias.values.size()) < view.c) {
        return NoValue(std::to_string(scale.values.size()) + " scales and " + std::to_string(bias.values.size()) +
                       " biases for " + std::to_string(view.c) + " channels");
    }
    if (CountOf(x.dims) == 0) return Gives(Filled(x.type, x.dims));
    const int64_t per_group = view.c / groups;
    RefTensor y = Filled(x.type, x.dims);
    y.spread.resize(y.values.size());
    for (int64_t b = 0; b < view.n; ++b) {
        for (int64_t g = 0; g < groups; ++g) {
            std::vector<int64_t> offsets;
            for (int64_t ch = g * per_group; ch < (g + 1) * per_group; ++ch) {
                for (int64_t i = 0; i < view.plane; ++i) offsets.push_back(view.At(b, ch, i));
            }
            const Moments m = MomentsOf(x, offsets, param->eps);
            for (int64_t at : offsets) {
                const size_t ch = static_cast<size_t>((at / view.plane) % view.c), e = static_cast<size_t>(at);
                y.values[e] = Standardised(m, x.values[e], scale.values[ch], bias.values[ch]);
                y.spread[e] =
                    StandardisedSpread(m, x, e, scale.values[ch], SpreadAt(scale, ch), SpreadAt(bias, ch), y.values[e]);
            }
        }
    }
    return Gives(y);
}

// Float NCHW data and the per-channel view of it, or why the rule gives none.
RuleResult ChannelData(const RuleCall& call, ChannelView* view) {
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    if (x.type != krni::DATA_TYPE_FLOAT) return NoValue("data of other than float");
    if (!ChannelViewOf(x.dims, view)) return NoValue("no channels in " + DimsText(x.dims));
    return Gives(std::vector<RefTensor>());
}

// LRN: x / (bias + alpha / size x s)^beta, s the sum of the squares at the
// same position of the channels m - half .. m + half that exist, half =
// (size - 1) / 2 (an even size reaches as far as the odd size below it).
// Where alpha and bias have opposite signs, an element whose base lies
// within rounding of 0 is left open.
RuleResult Lrn(const RuleCall& call) {
    const auto* param = ParamOf<krni::LRNLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    ChannelView view;
    RuleResult data = ChannelData(call, &view);
    if (data.outcome != ReferenceOutcome::kComputed) return data;
    if (param->size < 1) return NoValue("a window of " + std::to_string(param->size) + " channels");
    const RefTensor& x = call.inputs[0];
    const int64_t half = (param->size - 1) / 2;
    const double scale = static_cast<double>(param->alpha) / param->size;
    // Of opposite signs, bias + alpha / size x s meets 0 where the window's
    // sum cancels the bias: near there the value is the rounding of the sum,
    // whatever the rule. A base is open where a float rounding of each term
    // (the window's squares, the product and the bias), raised to beta, could
    // move the value by a tenth of the tolerance.
    const bool cancels = (param->alpha < 0 && param->bias > 0) || (param->alpha > 0 && param->bias < 0);
    const double near_pole = 10.0 * static_cast<double>(2 * half + 3) * std::numeric_limits<float>::epsilon() *
                             std::max(1.0, std::fabs(static_cast<double>(param->beta))) / kReferenceTolerance;
    RefTensor y = Filled(x.type, x.dims);
    y.spread.resize(y.values.size());
    const double beta = param->beta;
    for (int64_t b = 0; b < view.n; ++b) {
        for (int64_t m = 0; m < view.c; ++m) {
            for (int64_t i = 0; i < view.plane; ++i) {
                double sum = 0, moved = 0, squares_moved = 0;
                int64_t terms = 0;
                for (int64_t ch = std::max<int64_t>(0, m - half); ch <= std::min(view.c - 1, m + half); ++ch) {
                    const size_t e = static_cast<size_t>(view.At(b, ch, i));
                    const double v = x.values[e], s = SpreadAt(x, e);
                    sum += v * v;
                    moved = std::max(moved, s);
                    squares_moved += std::isinf(s) ? s : (2.0 * std::fabs(v) + s) * s;
                    ++terms;
                }
                const size_t at = static_cast<size_t>(view.At(b, m, i));
                const double base = sum * scale + param->bias;
                const double v = x.values[at];
                y.values[at] = v / std::pow(base, beta);
                // Its window's spreads and the rounding of the base's sum,
                // carried through the power, and the input's own.
                const double base_moved = Scaled(std::fabs(scale), squares_moved) +
                                          SumRounding(static_cast<size_t>(terms) + 2, std::fabs(sum * scale) + std::fabs(param->bias));
                y.spread[at] = Carried([v, beta](double t) { return v / std::pow(t, beta); }, base, base_moved) +
                               Carried([base, beta](double t) { return t / std::pow(base, beta); }, v, moved) +
                               (std::isfinite(y.values[at]) ? RoundingOf(std::fabs(y.values[at])) : 0.0);
                if (cancels && std::fabs(base) < near_pole * (std::fabs(sum * scale) + std::fabs(param->bias))) {
                    LeaveOpen(&y, at);
                }
            }
        }
    }
    return Gives(y);
}

// Normalize: each position of each sample divided by a norm over its
// channels: p 2 the root of the sum of squares, held at epsilon at least;
// p 1 the sum of magnitudes; p the largest int the largest value, the
// smallest int the smallest value. Along dim 1 only, position by position.
RuleResult Normalize(const RuleCall& call) {
    const auto* param = ParamOf<krni::NormalizeLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    ChannelView view;
    RuleResult data = ChannelData(call, &view);
    if (data.outcome != ReferenceOutcome::kComputed) return data;
    const int p = param->p;
    if (param->axis != 1 || param->across_spatial != 0 || (p != 1 && p != 2 && p != INT_MAX && p != INT_MIN)) {
        return NoValue("a norm of order " + std::to_string(p) + " along axis " + std::to_string(param->axis) +
                       (param->across_spatial != 0 ? " across positions" : ""));
    }
    if (view.c < 1) return NoValue("no channels in " + DimsText(call.inputs[0].dims));
    const RefTensor& x = call.inputs[0];
    RefTensor y = Filled(x.type, x.dims);
    y.spread.resize(y.values.size());
    const double n = static_cast<double>(view.c);
    for (int64_t b = 0; b < view.n; ++b) {
        for (int64_t i = 0; i < view.plane; ++i) {
            double norm = p == 1 || p == 2 ? 0.0 : x.values[static_cast<size_t>(view.At(b, 0, i))];
            double moved = 0;
            for (int64_t ch = 0; ch < view.c; ++ch) {
                const double v = x.values[static_cast<size_t>(view.At(b, ch, i))];
                moved = std::max(moved, SpreadAt(x, static_cast<size_t>(view.At(b, ch, i))));
                if (p == 1) norm += std::fabs(v);
                if (p == 2) norm += v * v;
                if (p == INT_MAX) norm = v > norm ? v : norm;
                if (p == INT_MIN) norm = v < norm ? v : norm;
            }
            if (p == 2) norm = std::max(std::sqrt(norm), static_cast<double>(param->epsilon));
            // The norm moves by its values' moves (n of them in a sum, the
            // root of n in a root of squares, one in a pick) and its sum's
            // rounding; each quotient by that and its own.
            const double count = p == 1 ? n : p == 2 ? std::sqrt(n) : 1.0;
            const double norm_moved = Scaled(count, moved) + (p == 1 || p == 2 ? SumRounding(view.c + 1, std::fabs(norm)) : 0.0);
            for (int64_t ch = 0; ch < view.c; ++ch) {
                const size_t at = static_cast<size_t>(view.At(b, ch, i));
                const double v = x.values[at];
                y.values[at] = v / norm;
                if (!std::isfinite(y.values[at])) continue;
                y.spread[at] = norm_moved < 0.5 * std::fabs(norm)
                                   ? 2.0 * (Scaled(1.0, SpreadAt(x, at)) + std::fabs(y.values[at]) * norm_moved) / std::fabs(norm) +
                                         RoundingOf(std::fabs(y.values[at]))
                                   : HUGE_VAL;
            }
        }
    }
    return Gives(y);
}

}  // namespace

void AddNormRules(RuleTable* table) {
    (*table)[krni::LAYER_LAYER_NORM] = LayerNorm;
    (*table)[krni::LAYER_INST_BATCH_NORM] = InstanceNorm;
    (*table)[krni::LAYER_GROUP_NORM] = GroupNorm;
    (*table)[krni::LAYER_LRN] = Lrn;
    (*table)[krni::LAYER_NORMALIZE] = Normalize;
}

}  // namespace nimbo_test
