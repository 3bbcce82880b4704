#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/net_structure.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/test_values.h"

// Small ncnn models run through the public API on the CPU device (0x0) and on
// each other device (the packed device 0x20, at the row's precision and at low
// precision, and the Metal device 0x1010): the device gives the CPU device's
// answer within the harness's judgement of it at that precision, or every
// device refuses the model with the row's status, or the row is a known gap
// of the device (kKnownGaps), which it refuses when the instance is made. A
// row with reshape steps also holds each size to a fresh CPU instance of that
// size. To add a case, add a row to Rows().

namespace krni {
namespace {

using nimbo_test::DeviceRun;
using nimbo_test::NamedValues;
using nimbo_test::NcnnInstance;
using nimbo_test::WeightBytes;

// An ncnn description from its layer lines: the magic word and the layer
// and blob counts first.
std::string Net(const std::vector<std::string>& lines) {
    std::set<std::string> blobs;
    for (const std::string& line : lines) {
        std::istringstream tokens(line);
        std::string type, name;
        int inputs = 0, outputs = 0;
        tokens >> type >> name >> inputs >> outputs;
        for (int i = 0; i < inputs + outputs; ++i) {
            std::string blob;
            tokens >> blob;
            blobs.insert(blob);
        }
    }
    std::string text = "7767517\n" + std::to_string(lines.size()) + " " + std::to_string(blobs.size()) + "\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Input dims of the blob "data".
InputShapesMap Data(int channels, int height, int width) {
    return {{"data", {1, channels, height, width}}};
}

struct Step {
    // The instance is reshaped to these, then forwarded at whatever dims it
    // holds afterwards.
    InputShapesMap shapes;
    // What Reshape returns on both devices.
    int code = KRN_OK;
};

struct NetRow {
    NetRow(std::string row_name, std::string row_param, std::string row_weights = "")
        : name(std::move(row_name)), param(std::move(row_param)), weights(std::move(row_weights)) {}

    // Both devices refuse the model with the code and a message holding `part`.
    NetRow& Refused(int refusal, const std::string& part) {
        code = refusal;
        message = part;
        return *this;
    }
    NetRow& Range(const InputShapesMap& min, const InputShapesMap& max) {
        min_shapes = min;
        max_shapes = max;
        return *this;
    }
    NetRow& Then(const InputShapesMap& shapes, int reshape_code = KRN_OK) {
        steps.push_back({shapes, reshape_code});
        return *this;
    }
    NetRow& Input(const std::string& blob, const std::vector<float>& values) {
        inputs[blob] = values;
        return *this;
    }
    NetRow& Precise(Precision level) {
        precision = level;
        return *this;
    }

    std::string name;
    // The description and weights of a model of `model_type`.
    std::string param;
    // A flag word of zeros when an ncnn model reads no weights.
    std::string weights;
    ModelType model_type = MODEL_TYPE_NCNN;
    // Refusal on both devices, at creation or the first Forward: the code and
    // a part of the message. KRN_OK: the outputs agree.
    int code = KRN_OK;
    std::string message;
    // The instance's shape range; empty: the model's own shapes.
    InputShapesMap min_shapes;
    InputShapesMap max_shapes;
    // Reshapes after the first Forward, each followed by a Forward.
    std::vector<Step> steps;
    NamedValues inputs;
    Precision precision = PRECISION_HIGH;
};

std::ostream& operator<<(std::ostream& out, const NetRow& row) {
    return out << row.name;
}

// A pooling of `pooling` (ncnn ids and values) over data [1, 3, 10, 10],
// reshaped within 7x7 .. 10x10 down, up and down again, then refused a larger
// input (the instance stays at 7x7).
NetRow PoolingRoundTrip(const char* name, const std::string& pooling) {
    NetRow row(name, Net({"Input data 0 1 data 0=10 1=10 2=3", "Pooling pool 1 1 data out " + pooling}));
    row.Range(Data(3, 7, 7), Data(3, 10, 10));
    for (int size : {7, 9, 8, 10, 7}) {
        row.Then(Data(3, size, size));
    }
    return row.Then(Data(3, 12, 12), KRNERR_INST_ERR).Then({});
}

// A flagged filter and a bias of random values.
std::string FilterAndBias(size_t filter, size_t bias, uint32_t seed) {
    return WeightBytes()
        .Filter(nimbo_test::RandomFloats(filter, seed, -0.5f, 0.5f))
        .Floats(nimbo_test::RandomFloats(bias, seed + 1))
        .str();
}

// An SSD head over three priors and three classes: inputs loc, conf and prior
// of the given ncnn Input dims.
NetRow SsdHead(const char* name, const std::string& loc_dims, const std::string& prior_dims) {
    NetRow row(name, Net({"Input loc 0 1 loc " + loc_dims, "Input conf 0 1 conf 0=1 1=1 2=9",
                          "Input prior 0 1 prior " + prior_dims,
                          "DetectionOutput det 3 1 loc conf prior out 0=3 1=0.45 2=10 3=5 4=0.1"}));
    return row.Input("conf", {0.1f, 0.8f, 0.1f, 0.3f, 0.2f, 0.5f, 0.9f, 0.05f, 0.05f})
        .Input("prior", {0.0f, 0.0f, 0.4f, 0.4f, 0.3f, 0.3f, 0.7f, 0.7f, 0.6f, 0.6f, 1.0f, 1.0f,
                         0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f})
        .Input("loc", nimbo_test::RandomFloats(12, 31, -0.3f, 0.3f));
}

// `count` values of about -2 .. 2 with NaNs at the given places (by default
// 4 x 4 x 4 values, NaNs at channel 0 element 5 and channel 1 element 15),
// and the BatchNorm weights of four channels.
std::vector<float> WithNans(size_t count = 64, const std::vector<size_t>& nans = {5, 31}) {
    std::vector<float> values = nimbo_test::RandomFloats(count, 37, -2.0f, 2.0f);
    for (size_t k : nans) {
        values[k] = NAN;
    }
    return values;
}
std::string BatchNormWeights() {
    return WeightBytes().Floats({1.0f, 2.0f, 0.5f, 1.0f, 0.0f, 0.1f, 0.0f, -0.2f, 1.0f, 1.0f, 4.0f, 1.0f, 0.0f, 0.5f,
                                 -0.5f, 0.0f}).str();
}

// Channel counts off a multiple of four leave lanes past the channel count in
// the packed layouts. A producer whose function is not finite at 0 (log,
// rsqrt, a negative power, 0 / 0) must leave them 0: every convolution class
// and the inner product multiply them by a zero weight, and one infinity
// there turns every output into NaN. Inputs in [0.5, 3), the producers'
// values finite everywhere else.
std::vector<NetRow> PaddingLaneRows() {
    struct Producer {
        const char* name;
        std::vector<std::string> lines;
    };
    const std::vector<Producer> producers = {
        {"log", {"UnaryOp f 1 1 data x 0=8"}},
        {"rsqrt", {"UnaryOp f 1 1 data x 0=6"}},
        {"reciprocal", {"UnaryOp f 1 1 data x 0=15"}},
        {"pow -1", {"BinaryOp f 1 1 data x 0=6 1=1 2=-1"}},
        {"division of two blobs", {"Split s 1 2 data a b", "BinaryOp f 2 1 a b x 0=3"}},
    };
    struct Consumer {
        const char* name;
        // The layer line and its weight values for `c` input channels.
        std::function<std::string(int)> line;
        std::function<std::pair<size_t, size_t>(int)> weights;
    };
    const std::vector<Consumer> consumers = {
        {"1x1 convolution", [](int c) { return "Convolution k 1 1 x out 0=8 1=1 5=1 6=" + std::to_string(8 * c); },
         [](int c) { return std::make_pair<size_t, size_t>(8 * c, 8); }},
        {"3x3 convolution",
         [](int c) { return "Convolution k 1 1 x out 0=8 1=3 4=1 5=1 6=" + std::to_string(72 * c); },
         [](int c) { return std::make_pair<size_t, size_t>(72 * c, 8); }},
        {"3x3 convolution to 32",
         [](int c) { return "Convolution k 1 1 x out 0=32 1=3 4=1 5=1 6=" + std::to_string(288 * c); },
         [](int c) { return std::make_pair<size_t, size_t>(288 * c, 32); }},
        {"deconvolution",
         [](int c) { return "Deconvolution k 1 1 x out 0=4 1=3 3=2 5=1 6=" + std::to_string(36 * c); },
         [](int c) { return std::make_pair<size_t, size_t>(36 * c, 4); }},
        {"depthwise convolution",
         [](int c) {
             const std::string n = std::to_string(c);
             return "ConvolutionDepthWise k 1 1 x out 0=" + n + " 1=3 4=1 5=1 6=" + std::to_string(9 * c) + " 7=" + n;
         },
         [](int c) { return std::make_pair<size_t, size_t>(9 * c, c); }},
        {"inner product", [](int c) { return "InnerProduct k 1 1 x out 0=4 1=1 2=" + std::to_string(144 * c); },
         [](int c) { return std::make_pair<size_t, size_t>(144 * c, 4); }},
    };
    std::vector<NetRow> rows;
    const auto add = [&rows](const Producer& producer, const Consumer& consumer, int c) {
        std::vector<std::string> lines = {"Input data 0 1 data 0=6 1=6 2=" + std::to_string(c)};
        lines.insert(lines.end(), producer.lines.begin(), producer.lines.end());
        lines.push_back(consumer.line(c));
        const std::pair<size_t, size_t> counts = consumer.weights(c);
        const std::string name =
            std::string(producer.name) + " into " + consumer.name + ", " + std::to_string(c) + " channels";
        rows.push_back(NetRow(name, Net(lines), FilterAndBias(counts.first, counts.second, 51))
                           .Input("data", nimbo_test::RandomFloats(36 * c, 53, 0.5f, 3.0f)));
    };
    for (const Producer& producer : producers) {
        for (int c : {3, 5}) add(producer, consumers[0], c);
    }
    for (size_t k = 1; k < consumers.size(); ++k) {
        for (int c : {3, 5, 13}) add(producers[0], consumers[k], c);
    }
    for (int c : {6, 7, 9, 13}) add(producers[0], consumers[0], c);
    return rows;
}

// The packed device (0x20). Producers besides PaddingLaneRows' that left a
// value not finite in the pad lanes (a log-sum over a plane of zeros, a
// division by a constant's zero pad lane), and grouped convolutions whose
// SAME pads move with the size (3x3, stride 2: a begin pad of 1 at 3 rows or
// columns, 0 at 2 or 4), reshaped down and back, each size held to a fresh
// instance.
std::vector<NetRow> PackedDeviceRows() {
    const std::string input = "Input data 0 1 data 0=6 1=6 2=5";
    const std::string conv = "Convolution k 1 1 x out 0=8 1=1 5=1 6=40";
    const std::vector<float> positive = nimbo_test::RandomFloats(180, 53, 0.5f, 3.0f);
    std::vector<NetRow> rows = {
        NetRow("log-sum over the plane into 1x1 convolution, 5 channels",
               Net({input, "Reduction r 1 1 data x 0=9 1=0 -23303=2,2,3 4=1", conv}), FilterAndBias(40, 8, 57))
            .Input("data", positive),
        // A finite value left in the lanes (1 / width from a softmax along the
        // width) must reach neither a sum over the channels nor a convolution.
        NetRow("softmax along the width into a channel sum and 1x1 convolution, 5 channels",
               Net({input, "Softmax sm 1 1 data s 0=2", "Split sp 1 2 s s1 s2",
                    "Reduction r 1 1 s1 sum 0=0 1=0 -23303=1,0 4=1",
                    "Convolution k 1 1 s2 out 0=8 1=1 5=1 6=40"}),
               FilterAndBias(40, 8, 63)),
        NetRow("division by a per-channel constant into 1x1 convolution, 5 channels",
               Net({input, "MemoryData c 0 1 c 0=1 1=1 2=5", "BinaryOp d 2 1 data c x 0=3", conv}),
               WeightBytes().Floats(nimbo_test::RandomFloats(5, 59, 1.0f, 2.0f)).str() + FilterAndBias(40, 8, 61))
            .Input("data", positive),
    };
    struct Grouped {
        const char* name;
        int outputs;
        int group;
    };
    const Grouped grouped[] = {
        {"grouped convolution SAME stride 2, groups 2, round trip", 4, 2},
        {"grouped convolution SAME stride 2, groups 4, round trip", 8, 4},
        {"grouped convolution SAME stride 2, groups 2 of whole blocks, round trip", 16, 2},
    };
    for (const Grouped& g : grouped) {
        const int weights = g.outputs * (16 / g.group) * 9;
        NetRow row(g.name,
                   Net({"Input data 0 1 data 0=3 1=3 2=16",
                        "Convolution cv 1 1 data out 0=" + std::to_string(g.outputs) +
                            " 1=3 2=1 3=2 4=-233 5=1 6=" + std::to_string(weights) + " 7=" + std::to_string(g.group)}),
                   FilterAndBias(weights, g.outputs, 63));
        rows.push_back(row.Range(Data(16, 2, 3), Data(16, 3, 4))
                           .Then(Data(16, 3, 3))
                           .Then(Data(16, 2, 4))
                           .Then(Data(16, 3, 3))
                           .Then(Data(16, 3, 4)));
    }
    return rows;
}

// Softmax axes. An InnerProduct's output has two dims (batch, outputs), so
// only ncnn axis 0 (engine axis 1) or -1 names its outputs; a larger one once
// wrapped onto the batch or the outputs on some devices and was refused on
// others. Every device now refuses an axis naming no dim when the instance is
// made, or at the reshape that drops the dim; a negative axis follows a
// reshape to another rank.
std::vector<NetRow> SoftmaxRows() {
    const std::string input = "Input data 0 1 data 0=2 1=2 2=3";
    const std::string fc = "InnerProduct fc 1 1 data f 0=6 1=1 2=72";
    const auto after_fc = [&](const char* name, const std::string& axis) {
        return NetRow(name, Net({input, fc, "Softmax sm 1 1 f out " + axis}), FilterAndBias(72, 6, 33));
    };
    const std::string refusal = "SoftmaxLayer sm: axis ";
    const std::string input_5x4x6 = "Input data 0 1 data 0=6 1=4 2=5";
    const InputShapesMap fewer_dims = {{"data", {1, 5, 24}}};
    return {
        after_fc("softmax 0=0 after an inner product", "0=0"),
        after_fc("softmax 0=-1 after an inner product", "0=-1"),
        after_fc("softmax 0=1 after an inner product", "0=1")
            .Refused(KRNERR_PARAM_ERR, refusal + "2 names no dim of a rank-2 input"),
        after_fc("softmax 0=2 after an inner product", "0=2")
            .Refused(KRNERR_PARAM_ERR, refusal + "3 names no dim of a rank-2 input"),
        after_fc("softmax 0=3 after an inner product", "0=3")
            .Refused(KRNERR_PARAM_ERR, refusal + "4 names no dim of a rank-2 input"),
        after_fc("softmax 0=-3 after an inner product", "0=-3")
            .Refused(KRNERR_PARAM_ERR, refusal + "-3 names no dim of a rank-2 input"),
        NetRow("softmax along the last axis reshaped to fewer dims", Net({input_5x4x6, "Softmax sm 1 1 data out 0=-1"}))
            .Then(fewer_dims)
            .Then(Data(5, 4, 6)),
        NetRow("softmax along the width refused at a reshape to fewer dims",
               Net({input_5x4x6, "Softmax sm 1 1 data out 0=2"}))
            .Then(fewer_dims, KRNERR_PARAM_ERR)
            .Then(Data(5, 4, 6)),
    };
}

// A negative axis of a kind whose accelerations read it normalised (joins,
// reductions) is normalised afresh at every shape step: stored at rank 4 as
// 3, it named no dim after a reshape to rank 3.
std::vector<NetRow> NegativeAxisRows() {
    const std::string input = "Input data 0 1 data 0=6 1=4 2=5";
    const InputShapesMap fewer_dims = {{"data", {1, 5, 24}}};
    return {
        NetRow("concat along the last axis reshaped to fewer dims",
               Net({input, "Split s 1 2 data a b", "Concat cat 2 1 a b out 0=-1"}))
            .Then(fewer_dims)
            .Then(Data(5, 4, 6)),
        NetRow("sum along the last axis reshaped to fewer dims",
               Net({input, "Reduction r 1 1 data out 0=0 1=0 -23303=1,-1 4=1"}))
            .Then(fewer_dims)
            .Then(Data(5, 4, 6)),
    };
}

// A layer after a blob of no element (a 5x5 window over 4x4, or 5 rows over
// 4): every device refuses one that must compute values from it when the
// instance is made, or at the reshape that empties it, and computes alike
// what needs none.
std::vector<NetRow> EmptyBlobRows() {
    const std::string input = "Input data 0 1 data 0=4 1=4 2=3";
    const std::string empty = "Pooling pool 1 1 data p 0=0 1=5 2=1 5=1";
    const std::string no_rows = "Pooling pool 1 1 data p 0=0 1=1 11=5 2=1 5=1";
    // At low precision the packed device reads blob p through its bfloat16
    // conversion, p_bfp16_reformat, and names that.
    const auto refused = [](const std::string& layer, const std::string& type) {
        return "layer " + layer + " (" + type + ") has no values to compute from: blob p";
    };
    return {
        NetRow("global pooling of an empty pooling", Net({input, empty, "Pooling gp 1 1 p out 0=1 4=1"}))
            .Refused(KRNERR_PARAM_ERR, refused("gp", "Pooling")),
        NetRow("interp to a fixed size of an empty pooling", Net({input, empty, "Interp up 1 1 p out 0=2 3=5 4=5"}))
            .Refused(KRNERR_PARAM_ERR, refused("up", "Interp")),
        NetRow("interp by a scale of an empty pooling", Net({input, empty, "Interp up 1 1 p out 0=2 1=2.0 2=2.0"}))
            .Refused(KRNERR_PARAM_ERR, "UpsampleLayer has invalid output shape"),
        // Two output rows from none.
        NetRow("deconvolution of an empty pooling",
               Net({input, no_rows, "Deconvolution dc 1 1 p out 0=2 1=3 5=1 6=54"}), FilterAndBias(54, 2, 67))
            .Refused(KRNERR_PARAM_ERR, refused("dc", "Deconvolution")),
        NetRow("sum over empty rows", Net({input, no_rows, "Reduction r 1 1 p out 0=0 1=0 -23303=1,2 4=1"}))
            .Refused(KRNERR_PARAM_ERR, refused("r", "Reduction")),
        NetRow("constant padding of an empty pooling",
               Net({input, empty, "Padding pad 1 1 p out 0=1 1=1 2=1 3=1 4=0 5=0.5"})),
        NetRow("edge padding of an empty pooling", Net({input, empty, "Padding pad 1 1 p out 0=1 1=1 2=1 3=1 4=1"}))
            .Refused(KRNERR_PARAM_ERR, refused("pad", "Padding")),
        // No prior: no candidate, the placeholder row of an image without
        // detections.
        NetRow("detection output without priors",
               Net({"Input loc 0 1 loc 0=1 1=1 2=12", "Input conf 0 1 conf 0=1 1=1 2=9",
                    "Input prior 0 1 prior 0=4 1=4 2=2", "Pooling pool 1 1 prior p 0=0 1=1 11=5 2=1 5=1",
                    "DetectionOutput det 3 1 loc conf p out 0=3 1=0.45 2=10 3=5 4=0.1"}))
            .Input("loc", nimbo_test::RandomFloats(12, 31, -0.3f, 0.3f))
            .Input("conf", nimbo_test::RandomFloats(9, 33, 0.0f, 1.0f)),
        // No rows against one row broadcast to no rows.
        NetRow("sum of an empty pooling and a one-row pooling",
               Net({input, "Split s 1 2 data a b", "Pooling pool 1 1 a p 0=0 1=1 11=5 2=1 5=1",
                    "Pooling one 1 1 b q 0=0 1=1 11=4 2=1 5=1", "BinaryOp add 2 1 p q out 0=0"})),
        // The instance is made at 6x6 (a 2x2 pooling) and refuses 4x4, after
        // which it runs at 6x6 again.
        NetRow("global pooling after a reshape that empties its input",
               Net({"Input data 0 1 data 0=6 1=6 2=3", empty, "Pooling gp 1 1 p out 0=1 4=1"}))
            .Range(Data(3, 4, 4), Data(3, 6, 6))
            .Then(Data(3, 4, 4), KRNERR_PARAM_ERR)
            .Then(Data(3, 5, 5)),
    };
}

// Maxima and minima over a NaN are NaN, whatever is reduced: the whole blob
// (a square root of negatives), one axis, the plane, five channels (pad lanes
// in the last block; kept in place, or dropped, which re-lays the result), a
// single channel and a batch of one (one value folded into the initial
// extreme). The NaNs sit first, inside and last along the reduced axes, in the
// last channel block and in the pixels past the last group of four. The same
// holds for global max pooling. Log-sum-exp is +inf with an infinity among
// its values (two of them too), NaN with a NaN, -inf where every value is.
std::vector<NetRow> ReductionNanRows() {
    const std::string five_channels = "Input data 0 1 data 0=5 1=3 2=5";
    // Channel 0 pixel 2, channel 2 pixel 13, channel 3 pixel 14, channel 4 pixel 7.
    const std::vector<float> five = WithNans(75, {2, 43, 59, 67});
    const std::vector<float> single = WithNans(18, {5, 17});
    struct Reduced {
        const char* name;
        std::string input;
        std::string axes;
        const std::vector<float>* values;
    };
    const Reduced reduced[] = {
        {"the width", five_channels, "-23303=1,3 4=1", &five},
        {"the plane", five_channels, "-23303=2,2,3 4=0", &five},
        {"5 channels kept", five_channels, "-23303=1,1 4=1", &five},
        {"5 channels dropped", five_channels, "-23303=1,1 4=0", &five},
        {"one channel", "Input data 0 1 data 0=6 1=3 2=1", "-23303=1,1 4=1", &single},
        {"a batch of one", five_channels, "-23303=1,0 4=1", &five},
    };
    // Square roots of -1 at 4 and 9; the values after them are not the largest.
    std::vector<float> negatives = nimbo_test::RandomFloats(17, 67, 0.0f, 0.25f);
    negatives[2] = 0.5f;
    negatives[4] = negatives[9] = -1.0f;
    std::vector<NetRow> rows;
    for (const char* op : {"max", "min"}) {
        const std::string id = op == std::string("max") ? "4" : "5";
        rows.push_back(NetRow(std::string(op) + " over all of a square root of negatives",
                              Net({"Input data 0 1 data 0=17 1=1 2=1", "UnaryOp sqrt 1 1 data s 0=5",
                                   "Reduction r 1 1 s out 0=" + id + " 1=1"}))
                           .Input("data", negatives));
        for (const Reduced& r : reduced) {
            rows.push_back(NetRow(std::string(op) + " over " + r.name + " with nans",
                                  Net({r.input, "Reduction r 1 1 data out 0=" + id + " 1=0 " + r.axes}))
                               .Input("data", *r.values));
        }
    }
    rows.push_back(NetRow("global max pool with nans", Net({five_channels, "Pooling gp 1 1 data out 0=0 4=1"}))
                       .Input("data", five));
    std::vector<float> extremes = nimbo_test::RandomFloats(75, 71, -2.0f, 2.0f);
    extremes[0] = extremes[14] = extremes[15 + 14] = INFINITY;
    extremes[30 + 1] = NAN;
    for (int c = 0; c < 5; ++c) {
        extremes[c * 15 + 2] = -INFINITY;
    }
    extremes[3] = -INFINITY;
    rows.push_back(NetRow("log-sum-exp over channels with infinities and a nan",
                          Net({five_channels, "Reduction r 1 1 data out 0=10 1=0 -23303=1,1 4=1"}))
                       .Input("data", extremes));
    return rows;
}

// An own-format model of one layer, "layer", from input "data" of `dims`
// (the model's own shape) to "out", with the weight record `weights` writes
// (none without one).
NetRow OwnLayerRow(const char* name, const DimsVector& dims, const std::string& type, const std::string& params,
                   const std::function<void(Serializer&)>& weights = nullptr) {
    std::string input = "data " + std::to_string(dims.size());
    for (int dim : dims) {
        input += " " + std::to_string(dim);
    }
    const std::string proto =
        nimbo_test::OwnDescription("1 3 1 4206624772", input + " 0", "out", {type + " layer 1 1 data out " + params});
    NetRow row(name, proto, nimbo_test::OwnModel(weights ? 1 : 0, weights));
    row.model_type = MODEL_TYPE_KRN;
    return row;
}

// The weight record of the convolution-family layer "layer".
std::function<void(Serializer&)> ConvWeights(const std::string& type, const std::vector<float>& filter,
                                             const std::vector<float>& bias = {}) {
    return [=](Serializer& out) { nimbo_test::PutConvWeights(out, type, "layer", filter, bias); };
}

// The input "data" of the dims.
InputShapesMap DataDims(const DimsVector& dims) {
    return {{"data", dims}};
}

// Values an acceleration must not keep from the moment it was made: record
// fields the shape steps derive (SAME pads, which move with the size's
// parity), shapes and layouts that follow the input, and weights that are
// inputs. Each family made at its largest size, reshaped to sizes of the
// other parity and back, every size held to a fresh CPU instance. The 1-D and
// 3-D families have no ncnn coder and come as own-format models.
std::vector<NetRow> KeptAcrossInitRows() {
    NetRow conv1d =
        OwnLayerRow("1-D convolution SAME stride 2, round trip", {1, 4, 8}, "Convolution1D", "1 4 4 3 2 0 0 0 0 1 0",
                    ConvWeights("Convolution1D", nimbo_test::RandomFloats(48, 71, -0.5f, 0.5f)));
    conv1d.Range(DataDims({1, 4, 5}), DataDims({1, 4, 8}));
    for (int length : {7, 8, 5, 6, 8}) {
        conv1d.Then(DataDims({1, 4, length}));
    }
    NetRow conv1d_bias = OwnLayerRow(
        "1-D convolution SAME stride 3 with a bias, round trip", {1, 5, 9}, "Convolution1D", "1 5 3 4 3 0 0 1 0 1 0",
        ConvWeights("Convolution1D", nimbo_test::RandomFloats(60, 73, -0.5f, 0.5f), nimbo_test::RandomFloats(3, 74)));
    conv1d_bias.Range(DataDims({1, 5, 6}), DataDims({1, 5, 9}));
    for (int length : {8, 7, 9, 6, 9}) {
        conv1d_bias.Then(DataDims({1, 5, length}));
    }
    NetRow pool1d =
        OwnLayerRow("1-D max pooling SAME stride 2, round trip", {1, 3, 8}, "Pooling1D", "0 3 2 0 -1 -1 0 0");
    pool1d.Range(DataDims({1, 3, 5}), DataDims({1, 3, 8}));
    for (int length : {7, 8, 5, 8}) {
        pool1d.Then(DataDims({1, 3, length}));
    }
    NetRow conv3d = OwnLayerRow("3-D convolution SAME stride 2, round trip", {1, 2, 6, 6, 6}, "Convolution3D",
                                "1 2 2 3 3 3 2 2 2 0 0 0 0 0 1 1 1 0",
                                ConvWeights("Convolution3D", nimbo_test::RandomFloats(108, 75, -0.5f, 0.5f)));
    NetRow pool3d = OwnLayerRow("3-D average pooling SAME stride 2, round trip", {1, 2, 6, 6, 6}, "Pooling3D",
                                "1 3 3 3 2 2 2 0 0 0 -1 -1 -1 0 0");
    for (NetRow* row : {&conv3d, &pool3d}) {
        row->Range(DataDims({1, 2, 4, 4, 4}), DataDims({1, 2, 6, 6, 6}));
        row->Then(DataDims({1, 2, 5, 6, 5})).Then(DataDims({1, 2, 6, 6, 6})).Then(DataDims({1, 2, 4, 5, 6}));
    }

    // A constant stored without dims takes its broadcast shape from the input
    // at every size: five values are per channel at 5x3x4 and per column at
    // 4x2x5.
    NetRow bare = OwnLayerRow("product with a constant stored without dims, round trip", {1, 5, 3, 4}, "Mul", "1",
                              [](Serializer& out) {
                                  nimbo_test::PutLayerHeader(out, "Mul", "layer");
                                  nimbo_test::PutFloatBuffer(out, {0.5f, -1.0f, 2.0f, 3.0f, -0.25f}, {});
                              });
    bare.Range(DataDims({1, 4, 2, 4}), DataDims({1, 5, 3, 5}))
        .Then(DataDims({1, 4, 2, 5}))
        .Then(DataDims({1, 5, 3, 4}))
        .Then(DataDims({1, 4, 2, 5}));

    // The ncnn-reachable packed classes not covered by the rows above: three
    // input channels and depthwise.
    std::vector<NetRow> rows = {conv1d, conv1d_bias, pool1d, conv3d, pool3d, bare};
    NetRow c3("three-channel convolution SAME stride 2, round trip",
              Net({"Input data 0 1 data 0=8 1=8 2=3", "Convolution conv 1 1 data out 0=8 1=3 3=2 4=-233 5=1 6=216"}),
              FilterAndBias(216, 8, 77));
    NetRow depthwise("depthwise convolution SAME stride 2, round trip",
                     Net({"Input data 0 1 data 0=8 1=8 2=8",
                          "ConvolutionDepthWise dw 1 1 data out 0=8 1=3 3=2 4=-233 5=1 6=72 7=8"}),
                     FilterAndBias(72, 8, 79));
    for (std::pair<NetRow*, int> row : {std::make_pair(&c3, 3), std::make_pair(&depthwise, 8)}) {
        const int c = row.second;
        row.first->Range(Data(c, 5, 5), Data(c, 8, 8)).Then(Data(c, 7, 7)).Then(Data(c, 8, 8)).Then(Data(c, 5, 6));
        rows.push_back(row.first->Then(Data(c, 8, 8)));
    }
    // Prior boxes follow the feature map's plane, not only its size: 6x4
    // and 4x6 give outputs of one shape and other boxes.
    rows.push_back(
        NetRow("prior boxes of a transposed feature map",
               Net({"Input data 0 1 data 0=12 1=8 2=3", "Split s 1 2 data a b", "Pooling p 1 1 a f 0=0 1=2 2=2 5=1",
                    "PriorBox pb 2 1 f b out -23300=1,4.0 -23301=1,6.0 -23302=1,2.0"}))
            .Range(Data(3, 8, 8), Data(3, 12, 12))
            .Then(Data(3, 8, 12))
            .Then(Data(3, 12, 8)));
    // The packed device lays bfloat16 weights out by the channels of the
    // input: other channels of the same length need them laid out again.
    rows.push_back(NetRow("bfloat16 inner product on other channels of the same length",
                          Net({"Input data 0 1 data 0=3 1=3 2=16", "InnerProduct fc 1 1 data out 0=2 1=1 2=288"}),
                          FilterAndBias(288, 2, 61))
                       .Precise(PRECISION_LOW)
                       .Then(Data(8, 3, 6))
                       .Then(Data(16, 3, 3)));
    // The ONNX LSTM's weights are inputs: here the network's own, whose values
    // arrive with each forward, after the packed device has been made.
    NetRow lstm("LSTM with its weights as network inputs",
                nimbo_test::OwnDescription("1 3 1 4206624772", "x 3 2 1 3 0 : w 3 1 8 3 0 : r 3 1 8 2 0 : b 2 1 16 0",
                                           "y yh yc", {"LSTMONNX layer 4 3 x w r b y yh yc 0 2 0"}),
                nimbo_test::OwnModel(0));
    lstm.model_type = MODEL_TYPE_KRN;
    rows.push_back(lstm);
    return rows;
}

// Layer kinds without a bfloat16 kernel on the packed device, between a
// convolution and a ReLU that have one: at low precision the device runs them
// in float and converts on both sides. Six channels leave pad lanes.
std::vector<NetRow> LowPrecisionRows() {
    const std::string head = "Input data 0 1 data 0=6 1=6 2=6";
    const std::string conv = "Convolution k 1 1 data x 0=6 1=1 5=1 6=36";
    const std::string weights = FilterAndBias(36, 6, 71);
    struct Kind {
        const char* name;
        std::string line;  // reads x, writes y
        std::string weights;
    };
    const std::vector<Kind> kinds = {
        {"bilinear interp", "Interp up 1 1 x y 0=2 1=2.0 2=2.0", ""},
        {"constant padding", "Padding pad 1 1 x y 0=1 1=2 2=0 3=1 4=0 5=0.5", ""},
        {"permute", "Permute perm 1 1 x y 0=3", ""},
        {"clip", "Clip cl 1 1 x y 0=-0.3 1=0.3", ""},
        {"shuffle channel", "ShuffleChannel sh 1 1 x y 0=2", ""},
        {"reorg", "Reorg ro 1 1 x y 0=2", ""},
        {"crop", "Crop cr 1 1 x y 0=1 1=1 2=1 6=1 7=2 8=0", ""},
        {"normalize", "Normalize nm 1 1 x y 0=0 1=0 2=0.0001", ""},
        {"instance norm", "InstanceNorm in 1 1 x y 0=6 1=0.001 2=1",
         WeightBytes().Floats(nimbo_test::RandomFloats(12, 73, 0.5f, 1.5f)).str()},
        {"mean over the channels", "Reduction red 1 1 x y 0=3 1=0 -23303=1,0 4=1", ""},
        {"sum of squares over the plane", "Reduction red 1 1 x y 0=2 1=0 -23303=2,1,2 4=1", ""},
    };
    std::vector<NetRow> rows;
    for (const Kind& kind : kinds) {
        rows.push_back(NetRow(std::string(kind.name) + " between bfloat16 layers",
                              Net({head, conv, kind.line, "ReLU r 1 1 y out"}), weights + kind.weights));
    }
    // Kinds that do run in bfloat16, one a branch, every branch an output.
    const std::vector<std::string> branches = {
        "ELU elu 1 1 b0 o0 0=0.5",
        "SELU selu 1 1 b1 o1",
        "HardSigmoid hs 1 1 b2 o2 0=0.2 1=0.5",
        "HardSwish hw 1 1 b3 o3 0=0.2 1=0.5",
        "TanH tanh 1 1 b4 o4",
        "AbsVal abs 1 1 b5 o5",
        "UnaryOp exp 1 1 b6 o6 0=7",
        "BinaryOp sub 2 1 b7 b8 o7 0=1",
        "ReLU leaky 1 1 b9 o8 0=0.1",
        "Reshape rs 1 1 b10 o9 0=36 1=6",
        "Flatten fl 1 1 b11 o10",
        "Sigmoid sg 1 1 b12 o11",
    };
    std::vector<std::string> lines = {head, "Split sp 1 13 data b0 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 b11 b12"};
    lines.insert(lines.end(), branches.begin(), branches.end());
    rows.push_back(NetRow("element-wise kinds, reshape and flatten in bfloat16", Net(lines)));
    // Two outputs, one read by a ReLU and one a network output.
    rows.push_back(NetRow("slice between bfloat16 layers",
                          Net({head, conv, "Slice sl 1 2 x a b -23300=2,2,-233 1=0", "ReLU r 1 1 a out"}), weights));
    return rows;
}

std::vector<NetRow> Rows() {
    const std::string input_4x3x2 = "Input data 0 1 data 0=4 1=3 2=2";
    const std::string input_6x5x4 = "Input data 0 1 data 0=6 1=5 2=4";
    const std::string input_5x5x2 = "Input data 0 1 data 0=5 1=5 2=2";
    std::vector<NetRow> rows = {
        PoolingRoundTrip("max pool explicit pads, ceil", "0=0 1=3 2=2 3=1 5=0"),
        PoolingRoundTrip("average pool explicit pads, floor", "0=1 1=3 2=2 3=1 5=1"),
        PoolingRoundTrip("max pool asymmetric pads, ceil", "0=0 1=3 2=2 3=0 13=1 14=1 15=0 5=0"),
        PoolingRoundTrip("max pool SAME", "0=0 1=3 2=2 5=2"),
        PoolingRoundTrip("average pool SAME, stride 3", "0=1 1=2 2=3 5=2"),
        // Max, min, max: the pads derived at 7x7 must not grow the output at 10x10.
        NetRow("pool size down and up",
               Net({"Input data 0 1 data 0=10 1=10 2=3", "Pooling pool 1 1 data out 0=0 1=3 2=2 5=0"}))
            .Range(Data(3, 7, 7), Data(3, 10, 10))
            .Then(Data(3, 7, 7))
            .Then(Data(3, 10, 10))
            .Then(Data(3, 8, 8))
            .Then(Data(3, 10, 10)),
        // The pooled and the convolved branch meet in a Concat at every size.
        NetRow("conv and pool into concat",
               Net({"Input data 0 1 data 0=8 1=8 2=3", "Split split 1 2 data a b",
                    "Pooling pool 1 1 a pa 0=0 1=2 2=2 5=0", "Convolution conv 1 1 b cb 0=3 1=3 3=2 4=1 5=1 6=81",
                    "Concat cat 2 1 pa cb out 0=0"}),
               FilterAndBias(81, 3, 3))
            .Range(Data(3, 7, 7), Data(3, 8, 8))
            .Then(Data(3, 7, 7))
            .Then(Data(3, 8, 8))
            .Then(Data(3, 7, 7)),
        // SAME pads move with the size: a begin pad of 0 at one size, -1 or 1
        // at the next.
        NetRow("conv SAME 1x1 stride 4",
               Net({"Input data 0 1 data 0=8 1=8 2=4", "Convolution conv 1 1 data out 0=8 1=1 3=4 4=-233 5=1 6=32"}),
               FilterAndBias(32, 8, 21))
            .Range(Data(4, 5, 5), Data(4, 8, 8))
            .Then(Data(4, 5, 5))
            .Then(Data(4, 8, 8))
            .Then(Data(4, 7, 6)),
        NetRow("conv SAME 3x3 stride 2",
               Net({"Input data 0 1 data 0=8 1=8 2=4", "Convolution conv 1 1 data out 0=8 1=3 3=2 4=-233 5=1 6=288"}),
               FilterAndBias(288, 8, 23))
            .Range(Data(4, 5, 5), Data(4, 8, 8))
            .Then(Data(4, 7, 7))
            .Then(Data(4, 8, 8))
            .Then(Data(4, 5, 6)),
        // Pads past the kernel: whole output rows and columns see only padding
        // (three input channels take their own packed class).
        NetRow("three-channel convolution with pads past the kernel",
               Net({"Input data 0 1 data 0=4 1=4 2=3", "Convolution conv 1 1 data out 0=8 1=3 4=5 5=1 6=216"}),
               FilterAndBias(216, 8, 27)),
        // A top pad of the kernel's height or more: the first rows see only
        // padding (the packed stride-1 depthwise class hands it to its general path).
        NetRow("depthwise 3x3 with a top pad past the kernel",
               Net({"Input data 0 1 data 0=5 1=5 2=4", "ConvolutionDepthWise dw 1 1 data out 0=4 1=3 4=3 5=1 6=36 7=4"}),
               FilterAndBias(36, 4, 31)),
        // A PReLU line without a slope count holds one slope, shared by the
        // channels on every device.
        NetRow("prelu with one slope and no count",
               Net({"Input data 0 1 data 0=4 1=3 2=5", "PReLU pr 1 1 data out"}), WeightBytes().Floats({0.25f}).str()),
        // A pooling window taller than its input: an output of no rows, on
        // every device and after a reshape to it.
        NetRow("max pool taller than its input after a reshape",
               Net({"Input data 0 1 data 0=9 1=7 2=3", "Pooling pool 1 1 data out 0=0 1=6 2=2"}))
            .Range(Data(3, 4, 9), Data(3, 7, 9))
            .Then(Data(3, 4, 9))
            .Then(Data(3, 7, 9)),
        NetRow("max pool of an input shorter than its window",
               Net({"Input data 0 1 data 0=9 1=4 2=3", "Pooling pool 1 1 data out 0=0 1=6 2=2"})),
        // An empty blob joined to a full one along the rows; a convolution of
        // an empty blob is refused by its shape step.
        NetRow("concat of an empty pooling and a full one",
               Net({"Input data 0 1 data 0=9 1=4 2=3", "Split s 1 2 data a b",
                    "Pooling pool 1 1 a p 0=0 1=2 11=6 2=2", "Pooling pool2 1 1 b q 0=0 1=2 2=2",
                    "Concat cat 2 1 p q out 0=1"})),
        NetRow("convolution of an empty pooling",
               Net({"Input data 0 1 data 0=9 1=4 2=3", "Pooling pool 1 1 data p 0=0 1=6 2=2",
                    "Convolution conv 1 1 p out 0=4 1=1 5=1 6=12"}),
               FilterAndBias(12, 4, 29))
            .Refused(KRNERR_PARAM_ERR, "height_out or width_out is less than zero"),
        // ncnn's default pad mode on 3x3x16: refused larger inputs, each
        // followed by a Forward at the old size.
        NetRow("pool refused larger input",
               Net({"Input data 0 1 data 0=3 1=3 2=16", "Pooling pool 1 1 data out 0=1 1=1 2=3 3=0 5=0"}))
            .Then(Data(16, 4, 4), KRNERR_INST_ERR)
            .Then(Data(16, 9, 9), KRNERR_INST_ERR),
        // The same as max pooling: its windows past the input hold no pixel.
        NetRow("max pool refused larger input",
               Net({"Input data 0 1 data 0=3 1=3 2=16", "Pooling pool 1 1 data out 0=0 1=1 2=3 3=0 5=0"}))
            .Then(Data(16, 4, 4), KRNERR_INST_ERR)
            .Then(Data(16, 9, 9), KRNERR_INST_ERR),
        NetRow("output without a producer",
               Net({"Input data 0 1 data 0=4 1=4 2=1", "Split s 1 2 missing out loop", "Split sink 1 0 loop"}))
            .Refused(KRNERR_PARAM_ERR, "blob missing is read but never written"),
        NetRow("misspelled input of a split",
               Net({"Input data 0 1 data 0=4 1=4 2=2", "Split s 1 2 dta a b", "ReLU r 1 1 a out"}))
            .Refused(KRNERR_PARAM_ERR, "blob dta is read but never written"),
        // Its input is written by nothing but itself: no data reaches it.
        NetRow("a layer reading its own output",
               Net({"Input data 0 1 data 0=6 1=6 2=8", "Clip a 1 1 data c", "Clip b 1 1 ut ut"}))
            .Refused(KRNERR_PARAM_ERR, "blob ut is read by layer b before it is written"),
        NetRow("a layer writing the network input",
               Net({"Input data 0 1 data 0=6 1=6 2=8", "Clip c 1 1 data data 0=0 1=1"}))
            .Refused(KRNERR_PARAM_ERR, "blob data is a network input, written by layer c"),
        // Weights are keyed by the layer's name: the first convolution would
        // run with the second one's.
        NetRow("two convolutions of one name",
               Net({"Input data 0 1 data 0=4 1=4 2=2", "Convolution k 1 1 data a 0=2 1=1 6=4",
                    "Convolution k 1 1 a out 0=2 1=1 6=4"}),
               FilterAndBias(4, 0, 7) + FilterAndBias(4, 0, 9))
            .Refused(KRNERR_PARAM_ERR, "layer k is named twice"),
        NetRow("group convolution",
               Net({input_6x5x4, "Convolution conv 1 1 data out 0=6 1=3 4=1 5=1 6=108 7=2"}),
               FilterAndBias(108, 6, 5)),
        NetRow("group convolution, filter count no multiple of its shape",
               Net({input_6x5x4, "Convolution conv 1 1 data out 0=6 1=3 5=1 6=120 7=2"}), FilterAndBias(120, 6, 5))
            .Refused(KRNERR_PARAM_ERR, "filter count"),
        NetRow("group convolution, filter count of other input channels",
               Net({input_6x5x4, "Convolution conv 1 1 data out 0=6 1=3 5=1 6=216 7=2"}), FilterAndBias(216, 6, 5))
            .Refused(KRNERR_PARAM_ERR, "filter count"),
        // k3 s2 p0 on 5x5 with one output pad row and column: 12x12.
        NetRow("deconvolution with output padding",
               Net({input_5x5x2, "Deconvolution deconv 1 1 data out 0=3 1=3 3=2 5=1 6=54 18=1 19=1"}),
               FilterAndBias(54, 3, 7))
            .Range(Data(2, 4, 4), Data(2, 5, 5))
            .Then(Data(2, 4, 4))
            .Then(Data(2, 5, 5)),
        NetRow("deconvolution with output padding and pads",
               Net({"Input data 0 1 data 0=5 1=4 2=2",
                    "Deconvolution deconv 1 1 data out 0=2 1=3 3=2 4=1 5=1 6=36 18=1 19=2 9=1"}),
               FilterAndBias(36, 2, 9)),
        NetRow("depthwise deconvolution with output padding",
               Net({"Input data 0 1 data 0=5 1=5 2=4",
                    "DeconvolutionDepthWise deconv 1 1 data out 0=4 1=3 3=2 5=1 6=36 7=4 18=1 19=1"}),
               FilterAndBias(36, 4, 11)),
        NetRow("deconvolution with an output size",
               Net({input_5x5x2, "Deconvolution deconv 1 1 data out 0=3 1=3 3=2 5=1 6=54 20=12 21=12"}),
               FilterAndBias(54, 3, 7))
            .Refused(KRNERR_PARAM_ERR, "output_w"),
        NetRow("BinaryOp pow with a scalar exponent", Net({input_4x3x2, "BinaryOp pow 1 1 data out 0=6 1=1 2=3"})),
        NetRow("BinaryOp pow with a fractional exponent",
               Net({input_4x3x2, "BinaryOp pow 1 1 data out 0=6 1=1 2=0.5"}))
            .Input("data", nimbo_test::RandomFloats(24, 13, 0.0f, 4.0f)),
        NetRow("BinaryOp pow of two blobs",
               Net({input_4x3x2, "Split s 1 2 data a b", "BinaryOp pow 2 1 a b out 0=6"}))
            .Refused(KRNERR_PARAM_ERR, "BinaryOp pow"),
        // Inputs the detection kernel could not read are refused at creation,
        // not run into a success that leaves an earlier layer's values behind.
        SsdHead("ssd head", "0=1 1=1 2=12", "0=1 1=12 2=2"),
        SsdHead("ssd head with too few priors", "0=1 1=1 2=12", "0=1 1=12 2=1")
            .Refused(KRNERR_PARAM_ERR, "inputs hold fewer values than their layouts address"),
        SsdHead("ssd head with too few locations", "0=1 1=1 2=8", "0=1 1=12 2=2")
            .Refused(KRNERR_PARAM_ERR, "inputs hold fewer values than their layouts address"),
        // A NaN stays NaN through ReLU, clip and max pooling (fused or not); a
        // max pool window wholly in the padding gives 0.
        NetRow("batchnorm relu with a nan",
               Net({"Input data 0 1 data 0=4 1=4 2=4", "BatchNorm bn 1 1 data bn 0=4", "ReLU relu 1 1 bn out"}),
               BatchNormWeights())
            .Input("data", WithNans()),
        NetRow("batchnorm relu6 max pool with a nan",
               Net({"Input data 0 1 data 0=4 1=4 2=4", "BatchNorm bn 1 1 data bn 0=4", "Clip relu6 1 1 bn r 0=0 1=6",
                    "Pooling pool 1 1 r out 0=0 1=2 2=2 3=0 5=1"}),
               BatchNormWeights())
            .Input("data", WithNans()),
        NetRow("max pool window in the padding",
               Net({"Input data 0 1 data 0=2 1=2 2=3", "Pooling pool 1 1 data out 0=0 1=1 2=1 3=1 5=1"}))
            .Input("data", nimbo_test::RandomFloats(12, 41, -3.0f, -1.0f)),
        // Element-wise maxima and minima are NaN where either operand is.
        NetRow("max and min with a nan in either operand",
               Net({"Input a 0 1 a 0=4 1=1 2=5", "Input b 0 1 b 0=4 1=1 2=5", "Split sa 1 2 a a1 a2",
                    "Split sb 1 2 b b1 b2", "BinaryOp mx 2 1 a1 b1 mx 0=4", "BinaryOp mn 2 1 a2 b2 mn 0=5"}))
            .Input("a", WithNans(20, {3, 17}))
            .Input("b", WithNans(20, {3, 6, 19})),
        // The model's epsilon over variances near it.
        NetRow("instance norm eps 1e-3",
               Net({"Input data 0 1 data 0=3 1=3 2=2", "InstanceNorm in 1 1 data out 0=2 1=0.001 2=0"}))
            .Input("data", nimbo_test::RandomFloats(18, 43, -0.04f, 0.04f)),
        // A node naming outputs its kind never writes.
        NetRow("pooling with three outputs",
               Net({"Input data 0 1 data 0=4 1=4 2=2", "Pooling pool 1 3 data out extra more 0=0 1=2 2=2"}))
            .Refused(KRNERR_PARAM_ERR, "layer pool names outputs its kind never writes"),

        // Models every device must refuse alike, at creation or at the reshape
        // that makes them wrong: two writers of one blob, weights that fit
        // another input length or another channel count, a Slice size after
        // the rest of its axis.
        NetRow("blob written by two layers",
               Net({"Input data 0 1 data 0=8 1=8 2=3", "Interp up1 1 1 data up 0=2 1=8.0 2=3.0",
                    "Interp up2 1 1 data up 0=2 1=2.0 2=2.0"}))
            .Refused(KRNERR_PARAM_ERR, "blob up is written by two layers"),
        // K 144 -> 128: the weights fit 144 only; the instance stays at
        // 16x3x3. Another batch keeps K.
        NetRow("inner product reshaped to another input length",
               Net({"Input data 0 1 data 0=3 1=3 2=16", "InnerProduct fc 1 1 data fc 0=2 1=1 2=288"}),
               FilterAndBias(288, 2, 61))
            .Range(Data(16, 2, 4), {{"data", {2, 16, 3, 3}}})
            .Then(Data(16, 2, 4), KRNERR_PARAM_ERR)
            .Then(Data(16, 3, 3))
            .Then({{"data", {2, 16, 3, 3}}}),
        NetRow("inner product weights of another input length",
               Net({"Input data 0 1 data 0=4 1=2 2=16", "InnerProduct fc 1 1 data fc 0=2 1=1 2=288"}),
               FilterAndBias(288, 2, 61))
            .Refused(KRNERR_PARAM_ERR, "InnerProductLayer fc: the weights hold 288 values where 2 outputs of "
                                       "input length 128 need 256"),
        NetRow("instance norm with one scale for three channels",
               Net({"Input data 0 1 data 0=4 1=4 2=3", "InstanceNorm in 1 1 data in 0=1 1=0.001 2=1"}),
               WeightBytes().Floats({1.5f, 0.25f}).str())
            .Refused(KRNERR_PARAM_ERR, "InstanceNormLayer in: the scale holds 1 and the bias 1 values for 3 channels"),
        NetRow("slice with the rest of the axis before its last size",
               Net({"Input data 0 1 data 0=4 1=4 2=4", "Slice Gather_20 1 2 data a b -23300=2,-233,-233 1=0"}))
            .Refused(KRNERR_INVALID_MODEL,
                     "layer Gather_20 (Slice): a -233 size before the last is not supported"),
    };
    const std::vector<NetRow> lanes = PaddingLaneRows();
    rows.insert(rows.end(), lanes.begin(), lanes.end());
    const std::vector<NetRow> packed = PackedDeviceRows();
    rows.insert(rows.end(), packed.begin(), packed.end());
    const std::vector<NetRow> reductions = ReductionNanRows();
    rows.insert(rows.end(), reductions.begin(), reductions.end());
    const std::vector<NetRow> kept = KeptAcrossInitRows();
    rows.insert(rows.end(), kept.begin(), kept.end());

    // The Metal device: models it refuses when the instance is made while the
    // other devices compute them (KnownGaps), and a reshape that moves the
    // inner product's input to other channels of the same length (its
    // weights packed by channel must be packed again).
    const std::string input_5x4x3 = "Input data 0 1 data 0=5 1=4 2=3";
    const std::vector<NetRow> metal = {
        NetRow("eltwise sum of three inputs",
               Net({input_5x4x3, "Split s 1 3 data a b c", "Eltwise sum 3 1 a b c out 0=1"})),
        NetRow("padding replicate", Net({input_5x4x3, "Padding pad 1 1 data out 0=1 1=2 2=2 3=1 4=1"})),
        NetRow("squeeze-excitation gate on a batch of two",
               Net({"Input data 0 1 data 0=4 1=4 2=8", "Split s 1 2 data a b", "Pooling gp 1 1 a p 0=1 4=1",
                    "Convolution fc 1 1 p f 0=8 1=1 5=1 6=64", "Sigmoid sg 1 1 f g", "BinaryOp gate 2 1 b g out 0=2"}),
               FilterAndBias(64, 8, 63))
            .Range({{"data", {2, 8, 4, 4}}}, {{"data", {2, 8, 4, 4}}}),
        NetRow("inner product on other channels of the same length",
               Net({"Input data 0 1 data 0=3 1=3 2=16", "InnerProduct fc 1 1 data out 0=2 1=1 2=288"}),
               FilterAndBias(288, 2, 61))
            .Then(Data(8, 3, 6))
            .Then(Data(16, 3, 3)),
    };
    rows.insert(rows.end(), metal.begin(), metal.end());
    const std::vector<NetRow> softmax = SoftmaxRows();
    rows.insert(rows.end(), softmax.begin(), softmax.end());
    const std::vector<NetRow> negative_axes = NegativeAxisRows();
    rows.insert(rows.end(), negative_axes.begin(), negative_axes.end());
    const std::vector<NetRow> empty = EmptyBlobRows();
    rows.insert(rows.end(), empty.begin(), empty.end());
    const std::vector<NetRow> low = LowPrecisionRows();
    rows.insert(rows.end(), low.begin(), low.end());
    return rows;
}

// Rows a device refuses when the instance is made while the CPU device
// computes them: what it cannot run, named, rather than a silent difference.
struct KnownGap {
    DeviceType device;
    const char* row;
    int code;
    const char* message;
    const char* reason;
};

const KnownGap kKnownGaps[] = {
    {DEVICE_METAL, "eltwise sum of three inputs", KRNERR_LAYER_ERR, "invalid inputs count",
     "the broadcast kernels read two operands"},
    {DEVICE_METAL, "padding replicate", KRNERR_PARAM_ERR, "layer param is not supported",
     "no Metal kernel replicates edges"},
    {DEVICE_METAL, "squeeze-excitation gate on a batch of two", KRNERR_LAYER_ERR, "operand batch broadcast unsupported",
     "the broadcast record has no word for an operand's own batch"},
    {DEVICE_METAL, "LSTM with its weights as network inputs", KRNERR_LAYER_ERR,
     "LSTM weights and states must be constant", "the weights are uploaded once, when the instance is made"},
    // Families with an acceleration on the CPU device only.
    {DEVICE_ARM, "1-D max pooling SAME stride 2, round trip", KRNERR_LAYER_ERR, "empty implemented_layouts",
     "no packed 1-D pooling"},
    {DEVICE_METAL, "1-D max pooling SAME stride 2, round trip", KRNERR_LAYER_ERR, "empty implemented_layouts",
     "no Metal 1-D pooling, and the host adapter runs packed accelerations only"},
    {DEVICE_ARM, "3-D convolution SAME stride 2, round trip", KRNERR_LAYER_ERR, "empty implemented_layouts",
     "no packed 3-D convolution"},
    {DEVICE_METAL, "3-D convolution SAME stride 2, round trip", KRNERR_LAYER_ERR, "empty implemented_layouts",
     "no Metal 3-D convolution, and the host adapter runs packed accelerations only"},
    {DEVICE_ARM, "3-D average pooling SAME stride 2, round trip", KRNERR_LAYER_ERR, "empty implemented_layouts",
     "no packed 3-D pooling"},
    {DEVICE_METAL, "3-D average pooling SAME stride 2, round trip", KRNERR_LAYER_ERR, "empty implemented_layouts",
     "no Metal 3-D pooling, and the host adapter runs packed accelerations only"},
};

const KnownGap* KnownGapOf(const std::string& row, DeviceType device) {
    for (const KnownGap& gap : kKnownGaps) {
        if (gap.device == device && row == gap.row) {
            return &gap;
        }
    }
    return nullptr;
}

// Where a row runs besides the CPU device: a device at the row's own
// precision, or at low precision (bfloat16 on the packed device).
struct Target {
    DeviceType device;
    bool low_precision;
};

// The CPU device at the row's precision: the reference every target is held to.
const Target kReference = {DEVICE_NAIVE, false};

Precision PrecisionOf(const NetRow& row, const Target& target) {
    return target.low_precision ? PRECISION_LOW : row.precision;
}

// The first failure of creating an instance of the row on the target and
// forwarding it, or the outputs.
DeviceRun FirstRun(const NetRow& row, const Target& target, NcnnInstance* made) {
    const std::string weights = row.weights.empty() ? WeightBytes().Int(0).str() : row.weights;
    *made = nimbo_test::CreateModelInstance(row.model_type, row.param, weights, target.device, PrecisionOf(row, target),
                                            row.min_shapes, row.max_shapes);
    if (!made->instance) {
        DeviceRun run;
        run.status = made->status;
        return run;
    }
    return nimbo_test::ForwardEveryOutput(*made->instance, row.inputs);
}

const char* DeviceName(DeviceType device) {
    switch (device) {
        case DEVICE_NAIVE:
            return "CPU";
        case DEVICE_ARM:
            return "packed";
        case DEVICE_METAL:
            return "Metal";
        default:
            return "other";
    }
}

// The target in test names: the device, and the precision when it is low.
std::string TargetName(const Target& target) {
    const std::string device = DeviceName(target.device);
    return target.low_precision ? device + "_at_low_precision" : device;
}

std::ostream& operator<<(std::ostream& out, const Target& target) {
    return out << TargetName(target);
}

class CrossDeviceNcnnTest : public ::testing::TestWithParam<std::tuple<NetRow, Target>> {};

TEST_P(CrossDeviceNcnnTest, AgreesWithTheCpuDeviceOrAllRefuse) {
    const NetRow& row = std::get<0>(GetParam());
    const Target& target = std::get<1>(GetParam());
    NcnnInstance naive, other;
    const DeviceRun naive_run = FirstRun(row, kReference, &naive);
    const DeviceRun other_run = FirstRun(row, target, &other);
    // The instances the steps run: a known gap's steps still hold the CPU
    // device to fresh instances.
    std::vector<NcnnInstance*> running = {&naive, &other};
    if (const KnownGap* gap = KnownGapOf(row.name, target.device)) {
        SCOPED_TRACE(gap->reason);
        ASSERT_EQ(naive_run.status, KRN_OK) << naive_run.status.description();
        EXPECT_FALSE(other.instance) << "refused when the instance is made";
        EXPECT_EQ(other_run.status.code(), gap->code) << other_run.status.description();
        EXPECT_NE(other_run.status.message().find(gap->message), std::string::npos) << other_run.status.description();
        running = {&naive};
    } else if (row.code != KRN_OK) {
        for (const DeviceRun* run : {&naive_run, &other_run}) {
            EXPECT_EQ(run->status.code(), row.code) << run->status.description();
            EXPECT_NE(run->status.message().find(row.message), std::string::npos) << run->status.description();
        }
        return;
    } else {
        ASSERT_EQ(naive_run.status, KRN_OK) << naive_run.status.description();
        ASSERT_EQ(other_run.status, KRN_OK) << other_run.status.description();
        EXPECT_EQ(nimbo_test::DescribeDisagreement(naive_run, other_run, target.device, PrecisionOf(row, target)), "");
    }

    InputShapesMap current = row.max_shapes;
    for (size_t i = 0; i < row.steps.size(); ++i) {
        const Step& step = row.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        for (NcnnInstance* made : running) {
            if (!step.shapes.empty()) {
                const Status status = made->instance->Reshape(step.shapes);
                EXPECT_EQ(status.code(), step.code) << status.description();
            }
        }
        if (step.code == KRN_OK && !step.shapes.empty()) {
            current = step.shapes;
        }
        NcnnInstance fresh;
        NetRow at_size = row;
        at_size.min_shapes = at_size.max_shapes = current;
        const DeviceRun expected = FirstRun(at_size, kReference, &fresh);
        ASSERT_EQ(expected.status, KRN_OK) << expected.status.description();
        for (NcnnInstance* made : running) {
            const Target& on = made == &naive ? kReference : target;
            const DeviceRun run = nimbo_test::ForwardEveryOutput(*made->instance, row.inputs);
            ASSERT_EQ(run.status, KRN_OK) << run.status.description();
            EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, run, on.device, PrecisionOf(row, on)), "")
                << TargetName(on);
        }
    }
}

// Instances of one model own their records: neither a graph pass (the Split
// goes) nor a reshape of the first instance changes the engine's model or an
// instance created after it, on any device.
TEST(CrossDeviceNcnnInstancesTest, LaterInstanceHasTheModelsOwnShapes) {
    const std::string param = Net({"Input data 0 1 data 0=10 1=10 2=3", "Split split 1 1 data a",
                                   "Pooling pool 1 1 a out 0=0 1=3 2=2 3=1 5=0"});
    for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM, DEVICE_METAL}) {
        SCOPED_TRACE(DeviceName(device));
        NcnnInstance first = nimbo_test::CreateNcnnInstance(param, WeightBytes().Int(0).str(), device, PRECISION_HIGH,
                                                            Data(3, 7, 7), Data(3, 10, 10));
        ASSERT_TRUE(first.instance) << first.status.description();
        const DeviceRun initial = nimbo_test::ForwardEveryOutput(*first.instance);
        ASSERT_EQ(initial.status, KRN_OK);
        EXPECT_EQ(initial.dims.at("out"), (DimsVector{1, 3, 6, 6}));
        ASSERT_EQ(first.instance->Reshape(Data(3, 7, 7)), KRN_OK);
        const DeviceRun reshaped = nimbo_test::ForwardEveryOutput(*first.instance);
        ASSERT_EQ(reshaped.status, KRN_OK);
        EXPECT_EQ(reshaped.dims.at("out"), (DimsVector{1, 3, 4, 4}));

        NetworkConfig config;
        config.device_type = device;
        config.precision = PRECISION_HIGH;
        if (device == DEVICE_METAL) {
            config.library_path = {NIMBO_METAL_LIBRARY};
        }
        Status status;
        std::shared_ptr<Instance> second = first.krn->CreateInst(config, status);
        ASSERT_TRUE(second) << status.description();
        const DeviceRun own = nimbo_test::ForwardEveryOutput(*second);
        ASSERT_EQ(own.status, KRN_OK) << own.status.description();
        EXPECT_EQ(nimbo_test::DescribeDisagreement(initial, own, 0.0f), "");
        // The first instance still runs at its own size.
        EXPECT_EQ(nimbo_test::ForwardEveryOutput(*first.instance).dims.at("out"), (DimsVector{1, 3, 4, 4}));

        const NetStructure* model = first.krn->GetNetStructure();
        ASSERT_EQ(model->layers.size(), 2u);
        EXPECT_EQ(model->layers[0]->type, LAYER_SPLITING);
        const auto* pool = dynamic_cast<const PoolingLayerParam*>(model->layers[1]->param.get());
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->pads, (std::vector<int>{1, 1, 1, 1}));
        EXPECT_EQ(pool->kernels, (std::vector<int>{3, 3}));
    }
}

// A device storing halves gives an infinity beyond their range, so such a
// finite reference is set aside; an infinity of the reference must meet the
// same infinity.
TEST(DeviceJudgementTest, InfinityMeetsTheSameInfinityWhereHalvesAreStored) {
    const nimbo_test::DeviceJudgement half = nimbo_test::JudgementOf(DEVICE_METAL, PRECISION_HIGH);
    const float inf = INFINITY;
    const struct {
        std::vector<float> expected;
        std::vector<float> actual;
        int64_t first_bad;
    } cases[] = {
        {{1.0f, -inf, inf}, {1.0f, -inf, inf}, -1},
        {{1.0f, -inf, inf}, {1.0f, 0.0f, NAN}, 1},
        {{1.0f, inf}, {1.0f, -inf}, 1},
        {{1.0f, inf}, {1.0f, 65504.0f}, 1},
        {{1.0f, 1e6f, -1e6f}, {1.0f, inf, -inf}, -1},
        {{1.0f, 1e6f}, {1.0f, NAN}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nimbo_test::FirstDisagreement(c.expected, c.actual, half.tolerance, half.largest_held), c.first_bad)
            << ::testing::PrintToString(c.expected) << " vs " << ::testing::PrintToString(c.actual);
    }
}

// Every row on the packed and Metal devices at its own precision, and on the
// packed device at low precision (bfloat16 where a layer serves it).
INSTANTIATE_TEST_SUITE_P(Rows, CrossDeviceNcnnTest,
                         ::testing::Combine(::testing::ValuesIn(Rows()),
                                            ::testing::Values(Target{DEVICE_ARM, false}, Target{DEVICE_METAL, false},
                                                              Target{DEVICE_ARM, true})),
                         [](const ::testing::TestParamInfo<std::tuple<NetRow, Target>>& info) {
                             std::string name;
                             for (char c : std::get<0>(info.param).name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name + "_on_" + TargetName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace krni
