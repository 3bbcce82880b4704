#include <cmath>
#include <string>
#include <vector>

#include "cross_device_rows.h"

namespace krni {
namespace cross_device {

namespace {

// The values at which one-operand functions take their special rules: the
// infinities, the zeros of either sign, a tiny value, the ends of [-1, 1]
// (the domain of asin and acos), NaN, and 0.5 for an ordinary value. The
// tiny value is 2^-24, the least the Metal device's halves hold (a float
// denormal reaches its kernels as 0; bfloat16 holds 2^-24 too). Each of the
// five channels holds all nine, rotated by one per channel, so every value
// also lands in channel 4, the one used lane of the last packed group.
const int kChannels = 5;
const int kWidth = 9;

std::vector<float> EdgeValues() {
    const float values[kWidth] = {-INFINITY, -1.0f, -0.0f, 0.0f, 0x1p-24f, 1.0f, INFINITY, NAN, 0.5f};
    std::vector<float> rotated;
    for (int c = 0; c < kChannels; ++c) {
        for (int w = 0; w < kWidth; ++w) {
            rotated.push_back(values[(w + c) % kWidth]);
        }
    }
    return rotated;
}

}  // namespace

// Every one-operand function over the edge values: ncnn's UnaryOp
// operations (square has no layer and is refused alike), the activation
// layers the ncnn reader knows, and the own-format kinds without an ncnn
// line, some with parameters at their edges. Each device gives the CPU
// device's rule there: e.g. the reciprocal of a zero is that zero, not an
// infinity, and GELU and hard swish are 0 at -inf, not -inf * 0. The
// functions define the sign of a zero they give, so it is held too (a
// device's blob conversions keep it).
std::vector<NetRow> EdgeValueRows() {
    const std::string input = "Input data 0 1 data 0=" + std::to_string(kWidth) + " 1=1 2=" + std::to_string(kChannels);
    const std::vector<float> values = EdgeValues();
    std::vector<NetRow> rows;
    const auto add = [&](const std::string& name, const std::string& line, const std::string& weights = "") {
        rows.push_back(
            NetRow(name + " over edge values", Net({input, line}), weights).Input("data", values).SignedZeros());
    };
    const char* const unary[] = {"abs", "neg", "floor", "ceil", "square", "sqrt", "rsqrt",      "exp", "log",
                                 "sin", "cos", "tan",   "asin", "acos",   "atan", "reciprocal", "tanh"};
    for (int op = 0; op < 17; ++op) {
        add("unary op " + std::to_string(op) + " (" + unary[op] + ")",
            "UnaryOp f 1 1 data out 0=" + std::to_string(op));
        if (op == 4) {
            rows.back().Refused(KRNERR_INVALID_NETCFG, "UnaryOp operation 4 (square) is not supported");
        }
    }

    add("relu", "ReLU f 1 1 data out");
    add("relu with a slope", "ReLU f 1 1 data out 0=0.1");
    add("elu", "ELU f 1 1 data out 0=0.5");
    add("selu", "SELU f 1 1 data out");
    add("hard swish", "HardSwish f 1 1 data out 0=0.2 1=0.5");
    add("hard sigmoid", "HardSigmoid f 1 1 data out 0=0.2 1=0.5");
    // A slope below 0 clamps the line (its bounds would swap into a step).
    add("hard sigmoid of a negative slope", "HardSigmoid f 1 1 data out 0=-0.5 1=0.5");
    add("clip", "Clip f 1 1 data out 0=-0.5 1=0.5");
    add("clip of crossed bounds", "Clip f 1 1 data out 0=0.5 1=-0.5");
    add("elu of a negative alpha", "ELU f 1 1 data out 0=-1.5");
    add("relu with a negative slope", "ReLU f 1 1 data out 0=-2");
    add("sigmoid", "Sigmoid f 1 1 data out");
    add("tanh layer", "TanH f 1 1 data out");
    add("absval", "AbsVal f 1 1 data out");
    // A slope per channel (one of them 0, one negative) and one shared.
    add("prelu", "PReLU f 1 1 data out 0=5", WeightBytes().Floats({0.25f, 0.0f, -1.5f, 2.0f, 0.5f}).str());
    add("prelu with a shared slope", "PReLU f 1 1 data out 0=1", WeightBytes().Floats({0.25f}).str());
    // The one-operand binary op: a power of a scalar exponent.
    add("binary op pow with the scalar 2", "BinaryOp f 1 1 data out 0=6 1=1 2=2");

    struct Own {
        const char* name;
        const char* type;
        const char* params;
    };
    // Power: exponent, scale, shift.
    const Own own[] = {
        {"relu6", "ReLU6", ""},
        {"gelu", "GELU", ""},
        {"log sigmoid", "LogSigmoid", ""},
        {"sign", "Sign", ""},
        {"softplus", "Softplus", ""},
        {"power 0.5", "Power", "0.5 1 0"},
        {"power -1", "Power", "-1 1 0"},
        {"power 3 of 2x - 1", "Power", "3 2 -1"},
        // Offset, shift and divisor: the sign of x - 0.5, of a NaN a NaN.
        {"signed mul", "SignedMul", "0.5 -0.25 6"},
        // A divisor of 0: infinities of the sign's side, inf at x = 0.5.
        {"signed mul of divisor 0", "SignedMul", "0.5 0.25 0"},
    };
    for (const Own& kind : own) {
        rows.push_back(OwnLayerRow((std::string(kind.name) + " over edge values").c_str(), {1, kChannels, 1, kWidth},
                                   kind.type, kind.params)
                           .Input("data", values)
                           .SignedZeros());
    }
    return rows;
}

// Softplus and LogSigmoid where e^x overflows or underflows in float: each is
// finite for every finite x, log(1 + e^100) is 100 and log(sigmoid(-120.5))
// is -120.5. Computed as log(e^x + 1) and log(1 / (1 + e^-x)) they gave inf
// and -inf from |x| of about 89 on. The values are those of double precision
// (softplus(-120.5), 4.7e-53, is below the least float).
std::vector<NetRow> LargeArgumentRows() {
    const std::vector<float> x = {-120.5f, -100.0f, -89.0f, -20.0f, 0.0f, 0.5f, 89.0f, 100.0f};
    const DimsVector dims = {1, 1, 1, static_cast<int>(x.size())};
    return {
        OwnLayerRow("softplus at large arguments", dims, "Softplus", "")
            .Input("data", x)
            .Gives("out", dims, {0.0f, 3.72e-44f, 2.2273636e-39f, 2.0611536e-9f, 0.6931472f, 0.9740770f, 89.0f,
                                 100.0f}),
        OwnLayerRow("log sigmoid at large arguments", dims, "LogSigmoid", "")
            .Input("data", x)
            .Gives("out", dims, {-120.5f, -100.0f, -89.0f, -20.0f, -0.6931472f, -0.4740770f, -2.2273636e-39f,
                                 -3.72e-44f}),
    };
}

// Softmax and LogSoftmax along an axis holding infinities: the quotient
// exp(x) / sum exp(x) is inf / inf (NaN) at a +inf and finite / inf (0, its
// log -inf) beside it, however large the finite value (e^100 is no float); a
// NaN beside a +inf makes the sum NaN; all -inf is 0 / 0. The shift by the
// maximum gave inf - inf, so NaN everywhere beside a +inf. Each line of
// four is one softmax: along the width (the packed device's rows), along
// the height and the channels (its slices and the Metal device's two
// kernels) over the transposed lines.
std::vector<NetRow> InfiniteSoftmaxRows() {
    const float ln3 = 1.0986123f;
    const std::vector<std::vector<float>> x = {
        {INFINITY, 1.0f, 100.0f, -INFINITY},
        {2.0f, INFINITY, NAN, 0.0f},
        {-INFINITY, -INFINITY, -INFINITY, -INFINITY},
        {0.0f, 0.0f, 0.0f, -INFINITY},
    };
    const std::vector<std::vector<float>> softmax = {
        {NAN, 0.0f, 0.0f, 0.0f},
        {NAN, NAN, NAN, NAN},
        {NAN, NAN, NAN, NAN},
        {1.0f / 3, 1.0f / 3, 1.0f / 3, 0.0f},
    };
    const std::vector<std::vector<float>> log_softmax = {
        {NAN, -INFINITY, -INFINITY, -INFINITY},
        {NAN, NAN, NAN, NAN},
        {NAN, NAN, NAN, NAN},
        {-ln3, -ln3, -ln3, -INFINITY},
    };
    // Line r, entry k at r * 4 + k, or at k * 4 + r across the lines.
    const auto laid = [](const std::vector<std::vector<float>>& lines, bool across) {
        std::vector<float> values(16);
        for (size_t r = 0; r < 4; ++r)
            for (size_t k = 0; k < 4; ++k) values[across ? k * 4 + r : r * 4 + k] = lines[r][k];
        return values;
    };
    struct Axis {
        const char* name;
        DimsVector dims;
        const char* axis;
        bool across;
    };
    const Axis axes[] = {
        {"the width", {1, 1, 4, 4}, "3", false},
        {"the height", {1, 1, 4, 4}, "2", true},
        {"the channels", {1, 4, 1, 4}, "1", true},
    };
    std::vector<NetRow> rows;
    for (const Axis& along : axes) {
        for (const bool take_log : {false, true}) {
            const std::string name = (take_log ? kCpuOnly + "log softmax" : std::string("softmax")) + " along " +
                                     along.name + " over infinities";
            rows.push_back(OwnLayerRow(name.c_str(), along.dims, take_log ? "LogSoftmax" : "Softmax", along.axis)
                               .Input("data", laid(x, along.across))
                               .Gives("out", along.dims, laid(take_log ? log_softmax : softmax, along.across)));
        }
    }
    return rows;
}

}  // namespace cross_device
}  // namespace krni
