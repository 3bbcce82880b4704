// The reference's element-wise rules: one-input functions and activations,
// the broadcasting binary kinds (arithmetic, comparisons, And) with a
// constant stored in the record, Where, Clip, Power and Cast.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/bit_shift_layer_param.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

using krni::DataType;

bool IsInteger(DataType type) { return type == krni::DATA_TYPE_INT32 || type == krni::DATA_TYPE_INT8; }

// The type a kind's outputs take: that of its first input that is not a
// model constant, else of its first input.
DataType OutputType(const RuleCall& call) {
    for (size_t i = 0; i < call.inputs.size(); ++i) {
        if (!call.constant[i]) return call.inputs[i].type;
    }
    return call.inputs.empty() ? krni::DATA_TYPE_FLOAT : call.inputs[0].type;
}

// A computed value as an element of the type: integer types take a
// function's value truncated and held to their range.
double AsType(DataType type, double value) { return IsInteger(type) ? Saturated(type, value) : value; }

// ---- one-input functions

double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }
// log(sigmoid(x)) and log(1 + e^x) without overflow at either end.
double LogSigmoid(double x) { return x < 0 ? x - std::log1p(std::exp(x)) : -std::log1p(std::exp(-x)); }
double Softplus(double x) { return x > 0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }
// The gate of x: where it is closed, x * 0 for any x, an infinite x too: a
// zero of x's sign; NaN stays NaN.
double Gated(double x, double gate) {
    if (gate != 0.0 || std::isnan(x)) return x * gate;
    return std::copysign(0.0, x);
}
double Relu(double x) { return x < 0 ? 0.0 : x; }
// Bounded from above, then from below: a lower bound above the upper one
// wins, and NaN stays NaN.
double Clamp(double x, double low, double high) {
    const double upper = x > high ? high : x;
    return upper < low ? low : upper;
}

struct Unary {
    krni::LayerType type;
    double (*f)(double);
    // Integer arithmetic rather than a function: an int32 or int8 result
    // wraps as two's complement does (Abs and Neg of the least value give it
    // back), where a function's value is held to the type's range.
    bool wraps = false;
    // The function jumps at 0 (a pole, a branch, a sign): an input the model
    // computes within its rounding of 0 may reach a device as 0 or of the
    // other sign.
    bool jumps_at_zero = false;
    // The magnitudes of the terms it adds, where they may cancel (EachElement).
    double (*terms)(double) = nullptr;
};

const Unary kUnary[] = {
    {krni::LAYER_ABS, [](double x) { return std::fabs(x); }, true},
    {krni::LAYER_ACOS, [](double x) { return std::acos(x); }},
    {krni::LAYER_ASIN, [](double x) { return std::asin(x); }},
    {krni::LAYER_ATAN, [](double x) { return std::atan(x); }},
    {krni::LAYER_CEIL, [](double x) { return std::ceil(x); }},
    {krni::LAYER_COS, [](double x) { return std::cos(x); }},
    {krni::LAYER_ERF, [](double x) { return std::erf(x); }},
    {krni::LAYER_EXP, [](double x) { return std::exp(x); }},
    {krni::LAYER_FLOOR, [](double x) { return std::floor(x); }},
    {krni::LAYER_LOG, [](double x) { return std::log(x); }, false, true},
    {krni::LAYER_LOGSIGMOID, LogSigmoid},
    {krni::LAYER_NEG, [](double x) { return -x; }, true},
    // A reciprocal of zero keeps the zero: the kind's own convention.
    {krni::LAYER_RECIPROCAL, [](double x) { return x == 0 ? x : 1.0 / x; }, false, true},
    {krni::LAYER_RSQRT, [](double x) { return 1.0 / std::sqrt(x); }, false, true},
    {krni::LAYER_SIGMOID, Sigmoid},
    {krni::LAYER_SIGN, [](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : x; }, false, true},
    {krni::LAYER_SIN, [](double x) { return std::sin(x); }},
    {krni::LAYER_SOFTPLUS, Softplus},
    {krni::LAYER_SOFTSIGN, [](double x) { return x / (1.0 + std::fabs(x)); }},
    {krni::LAYER_SQRT, [](double x) { return std::sqrt(x); }, false, true},
    {krni::LAYER_TAN, [](double x) { return std::tan(x); }},
    {krni::LAYER_TANH, [](double x) { return std::tanh(x); }},
    {krni::LAYER_RELU, Relu},
    {krni::LAYER_RELU6, [](double x) { return Clamp(x, 0.0, 6.0); }},
    // 1 + erf(x / sqrt 2) cancels for negative x.
    {krni::LAYER_GELU, [](double x) { return Gated(x, 0.5 * (1.0 + std::erf(x / std::sqrt(2.0)))); }, false, false,
     [](double x) { return std::fabs(x); }},
    {krni::LAYER_NOT, [](double x) { return x == 0 ? 1.0 : 0.0; }},
};

// Each element through `f`, in the input's type: an integer result held to
// the type's range, or wrapped when `wraps`. A float result carries the
// input's spread through `f`, and its own rounding: of its result and, where
// `f` adds terms that may cancel (e^x - 1 near 0), of their magnitudes.
template <typename F>
RuleResult EachElement(const RuleCall& call, F f, bool wraps = false,
                       const std::function<double(double)>& terms = nullptr) {
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    RefTensor y = Filled(x.type, x.dims);
    for (size_t i = 0; i < x.values.size(); ++i) {
        const double value = f(x.values[i]);
        y.values[i] = wraps && IsInteger(x.type) ? Stored(x.type, value) : AsType(x.type, value);
    }
    if (!IsInteger(x.type)) {
        y.spread.resize(y.values.size());
        for (size_t i = 0; i < y.values.size(); ++i) {
            const double added = terms ? terms(x.values[i]) : 0.0;
            const double own = std::isfinite(y.values[i]) ? RoundingOf(std::fabs(y.values[i]) + (std::isfinite(added) ? added : 0.0)) : 0.0;
            y.spread[i] = Carried(f, x.values[i], SpreadAt(x, i)) + own;
        }
    }
    return Gives(y);
}

RuleResult UnaryRule(const RuleCall& call) {
    for (const Unary& kind : kUnary) {
        if (kind.type != call.layer->type) continue;
        RuleResult result = EachElement(call, kind.f, kind.wraps, kind.terms);
        if (result.outcome != ReferenceOutcome::kComputed || !kind.jumps_at_zero || IsInteger(call.inputs[0].type)) {
            return result;
        }
        // An element whose input the model computed within the rounding of
        // its operands of 0 (its spread) is left open: the device's float
        // arithmetic may have given it 0 or the other sign (a mean
        // subtracted from itself). It still holds a value of the function
        // there. A fed input and a stored constant are exact.
        // So is a zero it computed, whose sign the order of a device's
        // arithmetic decides (x * 0 of a negative x is -0).
        const RefTensor& x = call.inputs[0];
        for (size_t i = 0; i < x.values.size(); ++i) {
            const double spread = SpreadAt(x, i);
            const bool computed_zero = x.values[i] == 0.0 && i < x.spread.size();
            if ((spread > 0.0 && std::fabs(x.values[i]) <= spread) || computed_zero) {
                LeaveOpenNearZero(kind.type, x.values[i] - spread, x.values[i] + spread, i, &result.outputs[0]);
            }
        }
        return result;
    }
    return Uncovered("no function for the kind");
}

RuleResult Elu(const RuleCall& call) {
    const auto* param = ParamOf<krni::EluLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    const double alpha = param->alpha;
    return EachElement(call, [alpha](double x) { return x < 0 ? alpha * (std::exp(x) - 1.0) : x; }, false,
                       [alpha](double x) { return x < 0 ? std::fabs(alpha) * (std::exp(x) + 1.0) : 0.0; });
}

RuleResult Selu(const RuleCall& call) {
    const auto* param = ParamOf<krni::SeluLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    const double alpha = param->alpha, gamma = param->gamma;
    return EachElement(
        call, [alpha, gamma](double x) { return x > 0 ? gamma * x : gamma * alpha * (std::exp(x) - 1.0); }, false,
        [alpha, gamma](double x) { return x > 0 ? 0.0 : std::fabs(gamma * alpha) * (std::exp(x) + 1.0); });
}

RuleResult HardSigmoid(const RuleCall& call) {
    const auto* param = ParamOf<krni::HardSigmoidLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    const double alpha = param->alpha, beta = param->beta;
    return EachElement(call, [alpha, beta](double x) { return Clamp(alpha * x + beta, 0.0, 1.0); }, false,
                       [alpha, beta](double x) { return std::fabs(alpha * x) + std::fabs(beta); });
}

// ---- broadcasting

// The operands of a broadcasting kind: its inputs, or its one input and the
// constant its record stores, before it at weight_input_index 0 and after it
// otherwise. A constant stored without dims takes them from its count
// against input 0's dims A of two dims or more: one value; A[1] values (one
// per channel); the count of A from dim 1, or, at rank 4 and above, A[3], or
// the count of A from dim 2. Beside fewer dims, which have no channel, it is
// what any buffer of no dims is, one dim of its count, and broadcasts as any
// operand. The constant's values are taken by value from its buffer.
RuleResult Operands(const RuleCall& call, std::vector<RefTensor>* operands, std::vector<bool>* constant) {
    *operands = call.inputs;
    *constant = call.constant;
    const auto* stored = ResourceOf<krni::EltwiseLayerResource>(call);
    if (call.inputs.size() != 1 || !stored) return Gives(std::vector<RefTensor>());
    RefTensor value;
    if (!TensorOf(stored->constant, &value)) return Uncovered("a stored constant of a type not covered");
    if (stored->constant.GetBufferDims().empty() && call.inputs[0].dims.size() >= 2) {
        const krni::DimsVector& a = call.inputs[0].dims;
        const int64_t n = static_cast<int64_t>(value.values.size());
        const auto from = [&a](size_t first) {
            krni::DimsVector dims(a.size(), 1);
            for (size_t i = first; i < a.size(); ++i) dims[i] = a[i];
            return dims;
        };
        krni::DimsVector dims(a.size(), 1);
        if (n == 1) {
        } else if (n == a[1]) {
            dims[1] = a[1];
        } else if (n == CountOf(from(1))) {
            dims = from(1);
        } else if (a.size() >= 4 && n == a[3]) {
            dims[3] = a[3];
        } else if (a.size() >= 3 && n == CountOf(from(2))) {
            dims = from(2);
        } else {
            return NoValue("a stored constant of " + std::to_string(n) + " values and no dims fits no axis of " +
                           DimsText(a));
        }
        value.dims = dims;
    }
    const auto* param = ParamOf<krni::MultidirBroadcastLayerParam>(call);
    const bool first = param && param->weight_input_index == 0;
    operands->insert(first ? operands->begin() : operands->end(), value);
    constant->insert(first ? constant->begin() : constant->end(), true);
    return Gives(std::vector<RefTensor>());
}

// The broadcast of the operands, element by element: `f` of the operands'
// elements at each output position, as `type`. `spacings` > 0: `f` of two
// operands is one float operation, correctly rounded (or two, for a quotient
// by a reciprocal), whose own rounding is that many spacings of its result.
template <typename F>
RuleResult Broadcast(const std::vector<RefTensor>& operands, DataType type, F f, double spacings = 0.0) {
    std::vector<krni::DimsVector> shapes;
    for (const RefTensor& operand : operands) shapes.push_back(operand.dims);
    krni::DimsVector dims;
    if (!BroadcastDims(shapes, &dims)) {
        std::string text = "the operands";
        for (const auto& shape : shapes) text += " " + DimsText(shape);
        return NoValue(text + " do not broadcast");
    }
    RefTensor out = Filled(type, dims);
    if (!IsInteger(type)) out.spread.resize(out.values.size());
    std::vector<double> at(operands.size()), spread(operands.size()), corner(operands.size());
    for (size_t o = 0; o < out.values.size(); ++o) {
        const std::vector<int> index = IndexOf(dims, static_cast<int64_t>(o));
        double magnitude = 0.0;
        for (size_t k = 0; k < operands.size(); ++k) {
            const size_t offset = static_cast<size_t>(BroadcastOffset(operands[k].dims, index));
            at[k] = operands[k].values[offset];
            spread[k] = SpreadAt(operands[k], offset);
            if (std::isfinite(at[k])) magnitude += std::fabs(at[k]);
        }
        out.values[o] = f(at);
        if (out.spread.empty()) continue;
        // Its own rounding, of the operands' magnitude (a difference may
        // cancel them), and theirs carried: the farthest corner of the box
        // their spreads span (the kinds move monotonically in each operand).
        double moved = 0.0;
        if (operands.size() > 4) {
            for (double s : spread) moved += s;
        }
        for (size_t bits = 0; operands.size() <= 4 && bits < (size_t{1} << operands.size()); ++bits) {
            for (size_t k = 0; k < operands.size(); ++k) corner[k] = at[k] + ((bits >> k) & 1 ? spread[k] : -spread[k]);
            const double v = f(corner);
            moved = std::isfinite(out.values[o]) && !std::isfinite(v) ? HUGE_VAL
                                                                      : std::max(moved, std::fabs(v - out.values[o]));
        }
        const bool one_step = spacings > 0.0 && operands.size() == 2;
        const double own = !std::isfinite(out.values[o]) ? 0.0
                           : one_step                    ? spacings * Spacing(out.values[o])
                                                         : RoundingOf(std::fabs(out.values[o]) + magnitude);
        out.spread[o] = (std::isnan(moved) ? 0.0 : moved) + own;
    }
    return Gives(out);
}

// Two's complement arithmetic of int32 values, exactly.
double Wrapped(int64_t value) { return Stored(krni::DATA_TYPE_INT32, static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)))); }

enum class Fold { kAdd, kSub, kMul, kDiv, kMax, kMin, kSquaredDifference, kAnd };

double Apply(Fold fold, DataType type, double a, double b) {
    const bool ints = type == krni::DATA_TYPE_INT32;
    switch (fold) {
        case Fold::kAdd:
            return ints ? Wrapped(static_cast<int64_t>(a) + static_cast<int64_t>(b)) : a + b;
        case Fold::kSub:
            return ints ? Wrapped(static_cast<int64_t>(a) - static_cast<int64_t>(b)) : a - b;
        case Fold::kMul:
            return ints ? Wrapped(static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(a)) *
                                                      static_cast<uint64_t>(static_cast<int64_t>(b))))
                        : a * b;
        case Fold::kDiv:
            // An int32 quotient truncates toward zero and wraps (the least
            // value by -1 gives itself); by 0 it is 0, a defined result
            // where a quotient has none.
            if (ints) return b == 0 ? 0.0 : Wrapped(static_cast<int64_t>(a) / static_cast<int64_t>(b));
            return a / b;
        case Fold::kMax:
            return b > a || std::isnan(b) ? b : a;
        case Fold::kMin:
            return b < a || std::isnan(b) ? b : a;
        case Fold::kSquaredDifference:
            return (a - b) * (a - b);
        case Fold::kAnd:
            return a != 0 && b != 0 ? 1.0 : 0.0;
    }
    return a;
}

// A quotient by a zero the model computed is an infinity of either sign:
// the order of a device's arithmetic decides the zero's (x * 0 of a negative
// x is -0, e^x - 1 times 0 is +0). Such an element is left open to either.
void BothInfinitiesByComputedZeros(const std::vector<RefTensor>& operands, RefTensor* out) {
    for (size_t o = 0; o < out->values.size(); ++o) {
        if (!std::isinf(out->values[o])) continue;
        const std::vector<int> index = IndexOf(out->dims, static_cast<int64_t>(o));
        for (size_t k = 1; k < operands.size(); ++k) {
            const size_t at = static_cast<size_t>(BroadcastOffset(operands[k].dims, index));
            if (operands[k].values[at] != 0.0 || at >= operands[k].spread.size()) continue;
            RefTensor::Bound bound;
            bound.element = o;
            bound.ranges = {{-HUGE_VAL, -HUGE_VAL}, {HUGE_VAL, HUGE_VAL}};
            LeaveOpen(out, o);
            out->bounds.push_back(bound);
            break;
        }
    }
}

// A left fold of the operands, in the output's type: an integer output of
// float operands takes their result truncated.
RuleResult Folded(const RuleCall& call, Fold fold) {
    std::vector<RefTensor> operands;
    std::vector<bool> constant;
    RuleResult given = Operands(call, &operands, &constant);
    if (given.outcome != ReferenceOutcome::kComputed) return given;
    if (operands.size() < 2) return NoValue("fewer than two operands");
    DataType type = operands[0].type;
    for (size_t i = 0; i < operands.size(); ++i) {
        if (!constant[i]) {
            type = operands[i].type;
            break;
        }
    }
    bool ints = true;
    for (const RefTensor& operand : operands) ints = ints && operand.type == krni::DATA_TYPE_INT32;
    // A product, a quotient or a pick is one operation of two operands, and
    // rounds by its result's spacing; a sum or a difference stays held to
    // its operands' magnitude.
    const double spacings = fold == Fold::kDiv                                                ? 2.0
                            : fold == Fold::kMul || fold == Fold::kMax || fold == Fold::kMin ? 1.0
                                                                                              : 0.0;
    RuleResult result = Broadcast(
        operands, type,
        [&](const std::vector<double>& at) {
            double running = at[0];
            for (size_t k = 1; k < at.size(); ++k) {
                running = Apply(fold, ints ? krni::DATA_TYPE_INT32 : krni::DATA_TYPE_FLOAT, running, at[k]);
            }
            return AsType(type, running);
        },
        spacings);
    if (fold == Fold::kDiv && result.outcome == ReferenceOutcome::kComputed && !IsInteger(type)) {
        BothInfinitiesByComputedZeros(operands, &result.outputs[0]);
    }
    return result;
}

template <Fold kFold>
RuleResult FoldRule(const RuleCall& call) {
    return Folded(call, kFold);
}

enum class Compare { kGreater, kLess, kEqual };

// 1 where the comparison of the two operands holds, else 0, as int8; by
// value whatever their types (a NaN compares false).
template <Compare kCompare>
RuleResult CompareRule(const RuleCall& call) {
    std::vector<RefTensor> operands;
    std::vector<bool> constant;
    RuleResult given = Operands(call, &operands, &constant);
    if (given.outcome != ReferenceOutcome::kComputed) return given;
    if (operands.size() != 2) return NoValue("a comparison of other than two operands");
    return Broadcast(operands, krni::DATA_TYPE_INT8, [](const std::vector<double>& at) {
        const bool holds = kCompare == Compare::kGreater ? at[0] > at[1]
                           : kCompare == Compare::kLess  ? at[0] < at[1]
                                                          : at[0] == at[1];
        return holds ? 1.0 : 0.0;
    });
}

// x (input 0) where the condition (input 2) is not 0, else y (input 1), in
// x's type: a copy of the element it picks.
RuleResult Where(const RuleCall& call) {
    if (call.inputs.size() != 3) return NoValue("a Where of other than three inputs");
    const DataType type = call.inputs[0].type;
    krni::DimsVector dims;
    if (!BroadcastDims({call.inputs[0].dims, call.inputs[1].dims, call.inputs[2].dims}, &dims)) {
        return NoValue("the operands " + DimsText(call.inputs[0].dims) + " " + DimsText(call.inputs[1].dims) + " " +
                       DimsText(call.inputs[2].dims) + " do not broadcast");
    }
    RefTensor y = Moved({&call.inputs[0], &call.inputs[1]}, type, dims, [&](size_t o) {
        const std::vector<int> index = IndexOf(dims, static_cast<int64_t>(o));
        const size_t picked = call.inputs[2].values[static_cast<size_t>(BroadcastOffset(call.inputs[2].dims, index))] != 0 ? 0 : 1;
        return Source{picked, BroadcastOffset(call.inputs[picked].dims, index)};
    });
    for (double& v : y.values) v = AsType(type, v);
    return Gives(y);
}

// x * clamp(alpha * g + beta, 0, 1), g the second input broadcast, or x.
RuleResult HardSwish(const RuleCall& call) {
    const auto* param = ParamOf<krni::HardSwishLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    std::vector<RefTensor> operands = {call.inputs[0], call.inputs.size() > 1 ? call.inputs[1] : call.inputs[0]};
    const double alpha = param->alpha, beta = param->beta;
    const DataType type = OutputType(call);
    return Broadcast(operands, type, [&](const std::vector<double>& at) {
        return AsType(type, Gated(at[0], Clamp(at[1] * alpha + beta, 0.0, 1.0)));
    });
}

// The one value of an exponent input, by value.
bool OneValue(const RefTensor& tensor, double* value) {
    if (tensor.values.size() != 1) return false;
    *value = tensor.values[0];
    return true;
}

// The first value of a bound input, by value.
bool FirstValue(const RefTensor& tensor, double* value) {
    if (tensor.values.empty()) return false;
    *value = tensor.values[0];
    return true;
}

// Each element bounded by the record's bounds, or the first values of inputs
// 1 and 2 (a bound of several values is its first). Integer data is bounded
// by the whole numbers within the bounds, so that a value held to a
// fractional bound stays inside it.
RuleResult Clip(const RuleCall& call) {
    const auto* param = ParamOf<krni::ClipLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    double low = param->min, high = param->max;
    if (call.inputs.size() > 1 && !FirstValue(call.inputs[1], &low)) return NoValue("a lower bound of no value");
    if (call.inputs.size() > 2 && !FirstValue(call.inputs[2], &high)) return NoValue("an upper bound of no value");
    if (!call.inputs.empty() && IsInteger(call.inputs[0].type)) {
        low = std::ceil(low);
        high = std::floor(high);
    }
    return EachElement(call, [low, high](double x) { return Clamp(x, low, high); });
}

// (scale * x + shift) ^ exponent, the exponent from the record or input 1.
RuleResult Power(const RuleCall& call) {
    const auto* param = ParamOf<krni::PowLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    double exponent = param->exponent;
    if (call.inputs.size() > 1 && !OneValue(call.inputs[1], &exponent)) {
        return NoValue("an exponent of other than one value");
    }
    const double scale = param->scale, shift = param->shift;
    RuleResult result = EachElement(call, [=](double x) { return std::pow(scale * x + shift, exponent); });
    if (result.outcome != ReferenceOutcome::kComputed) return result;
    // A base past float's range is an infinity on every float device, whose
    // power the rule's finite base does not say (a negative one gives NaN,
    // the infinity's power an infinity): that element is left open.
    const std::vector<double>& x = call.inputs[0].values;
    RefTensor& y = result.outputs[0];
    for (size_t i = 0; i < x.size(); ++i) {
        const double base = scale * x[i] + shift;
        if (std::isfinite(base) && std::fabs(base) > std::numeric_limits<float>::max()) {
            LeaveOpen(&y, i);
        }
        // The base's own rounding, of its terms' magnitude (a shift may
        // cancel the scaled input near a pole), through the power.
        if (i >= y.spread.size() || !std::isfinite(base)) continue;
        const double rounding = RoundingOf(std::fabs(scale * x[i]) + std::fabs(shift));
        y.spread[i] += Carried([exponent](double b) { return std::pow(b, exponent); }, base, rounding);
    }
    return result;
}

// Each element converted by value to the type `to` names: to an integer
// type truncated toward zero (held to int32's range), to int8 then its low 8
// bits; to float or half the nearest value. Half values are held as float,
// as every device that computes the cast holds them (a cast of values known
// before the forward is folded into a float constant of them), so the
// layers after it compute in float.
RuleResult Cast(const RuleCall& call) {
    const auto* param = ParamOf<krni::CastLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    const int to = param->to;
    if (to != krni::DATA_TYPE_FLOAT && to != krni::DATA_TYPE_HALF && to != krni::DATA_TYPE_INT8 &&
        to != krni::DATA_TYPE_INT32) {
        return Uncovered("a cast to data type " + std::to_string(to));
    }
    RefTensor y = Filled(to == krni::DATA_TYPE_HALF ? krni::DATA_TYPE_FLOAT : static_cast<DataType>(to), x.dims);
    for (size_t i = 0; i < x.values.size(); ++i) {
        const double v = x.values[i];
        switch (to) {
            case krni::DATA_TYPE_FLOAT:
                y.values[i] = v;
                break;
            case krni::DATA_TYPE_HALF:
                y.values[i] = Stored(krni::DATA_TYPE_HALF, v);
                break;
            case krni::DATA_TYPE_INT32:
                y.values[i] = Saturated(krni::DATA_TYPE_INT32, v);
                break;
            default:
                y.values[i] = Stored(krni::DATA_TYPE_INT8, Saturated(krni::DATA_TYPE_INT32, v));
                break;
        }
        // A float the model computed may truncate to another whole number
        // where its rounding spans a turn (the low bits of a large value).
        const double spread = SpreadAt(x, i);
        if (IsInteger(y.type) && spread > 0.0) LeaveCastOpen(y.type, v - spread, v + spread, i, &y);
    }
    // Its input's spread and its own narrowing; none where both are none.
    bool narrows = false;
    for (size_t i = 0; i < y.values.size(); ++i) narrows = narrows || (std::isfinite(y.values[i]) && y.values[i] != x.values[i]);
    if (!IsInteger(y.type) && (!x.spread.empty() || narrows)) {
        y.spread.assign(y.values.size(), 0.0);
        for (size_t i = 0; i < y.values.size(); ++i) {
            y.spread[i] = SpreadAt(x, i);
            if (std::isfinite(y.values[i])) y.spread[i] += std::fabs(y.values[i] - x.values[i]);
        }
    }
    return Gives(y);
}

// Each int32 element's 32 bits shifted left (a direction other than 0) or
// right, filling with zeros, by the bits modulo 32.
RuleResult BitShift(const RuleCall& call) {
    const auto* param = ParamOf<krni::BitShiftLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty() || call.inputs[0].type != krni::DATA_TYPE_INT32) return NoValue("a shift of other than int32 data");
    const unsigned bits = static_cast<unsigned>(((param->bits % 32) + 32) % 32);
    const bool left = param->direction != 0;
    return EachElement(call, [bits, left](double x) {
        const uint32_t word = static_cast<uint32_t>(static_cast<int32_t>(x));
        return static_cast<double>(static_cast<int32_t>(left ? word << bits : word >> bits));
    });
}

// A step of each element against alpha ((sign(x - alpha) + beta) / gamma,
// the sign of 0 being 0), times the step of channel 0 at the same place.
RuleResult SignedMul(const RuleCall& call) {
    const auto* param = ParamOf<krni::SignedMulLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    if (x.dims.size() < 2) return NoValue("no channels in " + DimsText(x.dims));
    const double alpha = param->alpha, beta = param->beta, gamma = param->gamma;
    RefTensor step = Filled(x.type, x.dims);
    for (size_t i = 0; i < x.values.size(); ++i) {
        const double d = x.values[i] - alpha;
        step.values[i] = Stored(x.type, ((d > 0 ? 1.0 : d < 0 ? -1.0 : d) + beta) / gamma);
    }
    const krni::DimsVector plane_dims(x.dims.begin() + 2, x.dims.end());
    const int64_t channels = x.dims[1], plane = CountOf(plane_dims);
    RefTensor y = step;
    if (!IsInteger(y.type)) y.spread.resize(y.values.size());
    // A step whose input lies within its spread of alpha may be another one.
    const auto uncertain = [&](size_t i) {
        const double s = SpreadAt(x, i);
        return s > 0.0 && std::fabs(x.values[i] - alpha) <= s;
    };
    for (size_t i = 0; i < y.values.size(); ++i) {
        const int64_t n = static_cast<int64_t>(i) / (channels * plane), k = static_cast<int64_t>(i) % plane;
        const size_t first = static_cast<size_t>(n * channels * plane + k);
        y.values[i] = step.values[i] * step.values[first];
        if (y.spread.empty()) continue;
        // Each element from its own step and channel 0's, of one rounding each.
        y.spread[i] = std::isfinite(y.values[i]) ? RoundingOf(std::fabs(y.values[i])) : 0.0;
        if (uncertain(i) || uncertain(first)) LeaveOpen(&y, i);
    }
    return Gives(y);
}

}  // namespace

void AddElementwiseRules(RuleTable* table) {
    for (const Unary& kind : kUnary) (*table)[kind.type] = UnaryRule;
    (*table)[krni::LAYER_ELU] = Elu;
    (*table)[krni::LAYER_SELU] = Selu;
    (*table)[krni::LAYER_HARDSIGMOID] = HardSigmoid;
    (*table)[krni::LAYER_HARDSWISH] = HardSwish;
    (*table)[krni::LAYER_ADD] = FoldRule<Fold::kAdd>;
    (*table)[krni::LAYER_SUB] = FoldRule<Fold::kSub>;
    (*table)[krni::LAYER_MUL] = FoldRule<Fold::kMul>;
    (*table)[krni::LAYER_DIV] = FoldRule<Fold::kDiv>;
    (*table)[krni::LAYER_MAXIMUM] = FoldRule<Fold::kMax>;
    (*table)[krni::LAYER_MINIMUM] = FoldRule<Fold::kMin>;
    (*table)[krni::LAYER_SQUARED_DIFFERENCE] = FoldRule<Fold::kSquaredDifference>;
    (*table)[krni::LAYER_AND] = FoldRule<Fold::kAnd>;
    (*table)[krni::LAYER_GREATER] = CompareRule<Compare::kGreater>;
    (*table)[krni::LAYER_LESS] = CompareRule<Compare::kLess>;
    (*table)[krni::LAYER_EQUAL] = CompareRule<Compare::kEqual>;
    (*table)[krni::LAYER_WHERE] = Where;
    (*table)[krni::LAYER_CLIP] = Clip;
    (*table)[krni::LAYER_POWER] = Power;
    (*table)[krni::LAYER_CAST] = Cast;
    (*table)[krni::LAYER_BITSHIFT] = BitShift;
    (*table)[krni::LAYER_SIGNED_MUL] = SignedMul;
}

}  // namespace nimbo_test
