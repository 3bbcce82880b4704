#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"
#include "support/test_values.h"

namespace krni {
namespace cross_device {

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
        {"3x3 convolution", [](int c) { return "Convolution k 1 1 x out 0=8 1=3 4=1 5=1 6=" + std::to_string(72 * c); },
         [](int c) { return std::make_pair<size_t, size_t>(72 * c, 8); }},
        {"3x3 convolution to 32",
         [](int c) { return "Convolution k 1 1 x out 0=32 1=3 4=1 5=1 6=" + std::to_string(288 * c); },
         [](int c) { return std::make_pair<size_t, size_t>(288 * c, 32); }},
        {"deconvolution", [](int c) { return "Deconvolution k 1 1 x out 0=4 1=3 3=2 5=1 6=" + std::to_string(36 * c); },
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
                    "Reduction r 1 1 s1 sum 0=0 1=0 -23303=1,0 4=1", "Convolution k 1 1 s2 out 0=8 1=1 5=1 6=40"}),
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

// Maxima and minima over a NaN are NaN, whatever is reduced: the whole blob
// (a square root of negatives), one axis, the plane, five channels (pad lanes
// in the last block; kept in place, or dropped, which re-lays the result), a
// single channel and a batch of one (one value folded into the initial
// extreme). The NaNs sit first, inside and last along the reduced axes, in the
// last channel block and in the pixels past the last group of four. The same
// holds for global max pooling. Log-sum-exp is +inf with an infinity among
// its values (two of them too), NaN with a NaN, -inf where every value is.
// Maxima and minima of infinities alone are those infinities.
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
    // The maximum of values all -inf is -inf, the minimum of all +inf +inf,
    // not the largest finite float a running extreme started at. Five
    // channels of two pixels: pixel 0 holds only the infinity, pixel 1 one
    // finite value, in channel 2.
    const std::string two_pixels = "Input data 0 1 data 0=2 1=1 2=5";
    for (const float inf : {-INFINITY, INFINITY}) {
        const bool max = inf < 0;
        const float finite = max ? 1.0f : -1.0f;
        std::vector<float> values(10, inf);
        values[2 * 2 + 1] = finite;
        const std::string op = max ? "max" : "min";
        const std::string id = max ? "4" : "5";
        rows.push_back(NetRow(op + " over channels of infinities",
                              Net({two_pixels, "Reduction r 1 1 data out 0=" + id + " 1=0 -23303=1,1 4=1"}))
                           .Input("data", values)
                           .Gives("out", {1, 1, 1, 2}, {inf, finite}));
        rows.push_back(NetRow(op + " over the width of infinities",
                              Net({two_pixels, "Reduction r 1 1 data out 0=" + id + " 1=0 -23303=1,3 4=1"}))
                           .Input("data", values)
                           .Gives("out", {1, 5, 1, 1}, {inf, inf, finite, inf, inf}));
        if (max) {
            rows.push_back(NetRow("global max pool of infinities", Net({two_pixels, "Pooling gp 1 1 data out 0=0 4=1"}))
                               .Input("data", values)
                               .Gives("out", {1, 5, 1, 1}, {inf, inf, finite, inf, inf}));
        }
    }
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

// The standardising kinds over values whose mean is large against their
// spread: the variance is the mean squared deviation from the mean. As E[x^2]
// - mean^2 it lost every digit in float (the squares of 4000.5 and 4000 differ
// by 4000.25, their variance is 0.125), and gave -158.17 for -1.41. Each
// group is 4000 .. 4001 or -3000 .. -3000.5 by quarters, of variance 0.125 or
// 0.03125: (x - mean) / sqrt(var + 1e-5) is +-1.414157 and +-1.413987.
std::vector<NetRow> LargeMeanRows() {
    const std::vector<float> high = {4000.0f, 4000.5f, 4001.0f, 4000.5f};
    const std::vector<float> low = {-3000.0f, -3000.25f, -3000.5f, -3000.25f};
    std::vector<float> both = high;
    both.insert(both.end(), low.begin(), low.end());
    const float a = 1.414157f, b = 1.413987f;
    const std::string kUnpacked = "which this format cannot hold";
    return {
        // Scale (1, 2, 0.5, 1), bias (0, 1, -1, 0.25).
        OwnModelRow("layer norm of a large mean and a small spread", "data 2 1 4 0", "out",
                    {"LayerNorm op 3 1 data scale bias out 1 1e-5"},
                    {{"scale", nimbo_test::FloatBuffer({1.0f, 2.0f, 0.5f, 1.0f}, {4})},
                     {"bias", nimbo_test::FloatBuffer({0.0f, 1.0f, -1.0f, 0.25f}, {4})}})
            .Input("data", high)
            .Gives("out", {1, 4}, {-a, 1.0f, 0.5f * a - 1.0f, 0.25f})
            .BeyondHalves()
            .DimsNotPacked(kUnpacked),
        // Two channels, neither scaled nor shifted.
        NetRow("instance norm of a large mean and a small spread",
               Net({"Input data 0 1 data 0=4 1=1 2=2", "InstanceNorm in 1 1 data out 0=2 1=0.00001 2=0"}))
            .Input("data", both)
            .Gives("out", {1, 2, 1, 4}, {-a, 0.0f, a, 0.0f, b, 0.0f, -b, 0.0f})
            .BeyondHalves(),
        // Two groups of two channels of two values; scale (1, -1, 2, 1), bias
        // (0, 0, 0.5, 0).
        OwnModelRow(kCpuOnly + "group norm of a large mean and a small spread", "data 3 1 4 2 0", "out",
                    {"GroupNorm op 3 1 data scale bias out 2 1e-5"},
                    {{"scale", nimbo_test::FloatBuffer({1.0f, -1.0f, 2.0f, 1.0f}, {4})},
                     {"bias", nimbo_test::FloatBuffer({0.0f, 0.0f, 0.5f, 0.0f}, {4})}})
            .Input("data", both)
            .Gives("out", {1, 4, 2}, {-a, 0.0f, -a, 0.0f, 2.0f * b + 0.5f, 0.5f, -b, 0.0f})
            .BeyondHalves()
            .DimsNotPacked(kUnpacked),
        // Squares past float's range: an Elu of alpha -1e30 makes -100 1e30,
        // whose deviations' squares pass 3.4e38, as do those of 3e30; the
        // rules take them in double. Groups of three (LayerNorm of the last
        // two dims [1, 3]): {1e30, 0, 1}, {1e30, 1e30, 2}, {0, 1, 2}, scale
        // (1, 2, 0.5), bias (0, 1, -1); (x - mean) / sqrt(var + 1e-5).
        OwnModelRow("layer norm of values whose squares pass float's range", "data 4 1 3 1 3 0 : in1 2 1 3 0", "l1_o0",
                    {"Elu l0 1 1 data l0_o0 -1.00000002e+30", "LayerNorm l1 3 1 l0_o0 k0 in1 l1_o0 2 9.99999975e-06"},
                    {{"k0", nimbo_test::FloatBuffer({1.0f, 2.0f, 0.5f}, {1, 3})}})
            .Input("data", {-100.0f, 0.0f, 1.0f, -100.0f, -100.0f, 2.0f, 0.0f, 1.0f, 2.0f})
            .Input("in1", {0.0f, 1.0f, -1.0f})
            .Gives("l1_o0", {1, 3, 1, 3},
                   {1.4142136f, -0.41421356f, -1.3535534f, 0.70710678f, 2.4142136f, -1.7071068f, -1.2247357f, 1.0f,
                    -0.38763216f})
            .BeyondHalves()
            .DimsNotPacked(kUnpacked),
        // Squares below float's least value, with no epsilon: the deviations
        // of {1e-30, -1e-30, 0} have a variance of 6.7e-61.
        OwnModelRow("layer norm of values whose squares fall below float's range", "data 2 1 3 0", "out",
                    {"LayerNorm op 3 1 data scale bias out 1 0"},
                    {{"scale", nimbo_test::FloatBuffer({1.0f, 1.0f, 1.0f}, {3})},
                     {"bias", nimbo_test::FloatBuffer({0.0f, 0.0f, 0.0f}, {3})}})
            .Input("data", {1e-30f, -1e-30f, 0.0f})
            .Gives("out", {1, 3}, {1.2247449f, -1.2247449f, 0.0f})
            .BeyondHalves()
            .DimsNotPacked(kUnpacked),
        // Channel 0 {1e30, -1e30, 3e30, -3e30}, whose squares pass float's
        // range, beside channel 1 {1, 2, 3, 4} in the next lane.
        NetRow("instance norm of values whose squares pass float's range",
               Net({"Input data 0 1 data 0=4 1=1 2=2", "InstanceNorm in 1 1 data out 0=2 1=0.00001 2=0"}))
            .Input("data", {1e30f, -1e30f, 3e30f, -3e30f, 1.0f, 2.0f, 3.0f, 4.0f})
            .Gives(
                "out", {1, 2, 1, 4},
                {0.4472136f, -0.4472136f, 1.3416408f, -1.3416408f, -1.3416354f, -0.44721181f, 0.44721181f, 1.3416354f})
            .BeyondHalves(),
        // The channels of three positions, with no epsilon: {3e20, 4e20, 0},
        // whose squares pass float's range, {1, 2, 2}, and {3e-30, 4e-30, 0},
        // whose squares fall below it.
        OwnLayerRow("normalize of order 2 of values whose squares leave float's range", {1, 3, 1, 3}, "Normalize",
                    "0 0 0 1 2")
            .Input("data", {3e20f, 1.0f, 3e-30f, 4e20f, 2.0f, 4e-30f, 0.0f, 2.0f, 0.0f})
            .Gives("out", {1, 3, 1, 3}, {0.6f, 1.0f / 3, 0.6f, 0.8f, 2.0f / 3, 0.8f, 0.0f, 2.0f / 3, 0.0f})
            .BeyondHalves(),
        // The channels of two positions: {2e38, 2e38}, whose sum passes
        // float's range, and {1, -3}.
        OwnLayerRow("normalize of order 1 of values whose sum passes float's range", {1, 2, 1, 2}, "Normalize",
                    "0 0 0 1 1")
            .Input("data", {2e38f, 1.0f, 2e38f, -3.0f})
            .Gives("out", {1, 2, 1, 2}, {0.5f, 0.25f, 0.5f, -0.75f})
            .BeyondHalves(),
        // ReduceL2 of values whose squares pass float's range, where the
        // rule's norm is finite: over the channels of two positions, {3e20,
        // 4e20} and {1e20, 0}; over the plane of two channels, four 1e20 and
        // {-2e20, 0, 0, 0}; of a value of no dims, 3e20 (the larger of two).
        OwnNetRow("reduce L2 over the channels of values whose squares pass float's range", {{"data", {1, 2, 1, 2}}},
                  "out", {"ReduceL2 r 1 1 data out 1 1"})
            .Input("data", {3e20f, 1e20f, 4e20f, 0.0f})
            .Gives("out", {1, 1, 1, 2}, {5e20f, 1e20f})
            .BeyondHalves(),
        OwnNetRow("reduce L2 over the plane of values whose squares pass float's range", {{"data", {1, 2, 2, 2}}},
                  "out", {"ReduceL2 r 1 1 data out 1 2 3"})
            .Input("data", {1e20f, 1e20f, 1e20f, 1e20f, -2e20f, 0.0f, 0.0f, 0.0f})
            .Gives("out", {1, 2, 1, 1}, {2e20f, 2e20f})
            .BeyondHalves(),
        OwnNetRow("reduce L2 of a value of no dims whose square passes float's range", {{"data", {2}}}, "out",
                  {"ReduceMax m 1 1 data s 0 0", "ReduceL2 r 1 1 s out 0"})
            .Input("data", {3e20f, 1.0f})
            .Gives("out", {}, {3e20f})
            .BeyondHalves(),
        // ... and whose squares fall below it ({3e-30, 4e-30} and {1e-30, 0}):
        // the log of the norms, ln 5e-30 and ln 1e-30, tells them from 0.
        OwnNetRow("reduce L2 of values whose squares fall below float's range", {{"data", {1, 2, 1, 2}}}, "out",
                  {"ReduceL2 r 1 1 data n 1 1", "Log l 1 1 n out"})
            .Input("data", {3e-30f, 1e-30f, 4e-30f, 0.0f})
            .Gives("out", {1, 1, 1, 2}, {-67.468115f, -69.077553f})
            .BeyondHalves(),
        // A sum of squares past float's range is past it by the rule too.
        OwnNetRow("reduce sum of squares past float's range", {{"data", {2}}}, "out",
                  {"ReduceSumSquare r 1 1 data out 0 0"})
            .Input("data", {1e20f, 1e20f})
            .Gives("out", {}, {INFINITY})
            .BeyondHalves(),
        // Sums of both signs whose partial sums pass float's range, and a sum
        // past it whose log is finite: over the channels {3e38, 3e38, -3e38}
        // (3e38); the mean over channels and width of four 3e38 and two -3e38
        // (1e38); the log of the sum of four 3e38 (ln 1.2e39 = 89.983).
        OwnNetRow("reduce sum of values whose partial sums pass float's range", {{"data", {1, 3, 1, 1}}}, "out",
                  {"ReduceSum r 1 1 data out 1 1"})
            .Input("data", {3e38f, 3e38f, -3e38f})
            .Gives("out", {1, 1, 1, 1}, {3e38f})
            .BeyondHalves(),
        OwnNetRow("reduce mean of values whose partial sums pass float's range", {{"data", {1, 3, 1, 2}}}, "out",
                  {"ReduceMean r 1 1 data out 1 1 3"})
            .Input("data", {3e38f, 3e38f, 3e38f, 3e38f, -3e38f, -3e38f})
            .Gives("out", {1, 1, 1, 1}, {1e38f})
            .BeyondHalves(),
        // A mean whose quotients x / n fall below float's least normal value:
        // {2^-132, -2^-133, -2^-133} (bfloat16 holds them: 2^-133 is its
        // least value) has the mean 0, whose log is -inf; quotients rounded
        // one by one leave 2^-149.
        OwnNetRow("reduce mean of values whose quotients fall below float's range", {{"data", {1, 3, 1, 1}}}, "out",
                  {"ReduceMean r 1 1 data m 1 1", "Log l 1 1 m out"})
            .Input("data", {0x1p-132f, -0x1p-133f, -0x1p-133f})
            .Gives("out", {1, 1, 1, 1}, {-INFINITY})
            .BeyondHalves(),
        OwnNetRow("reduce log sum of values whose sum passes float's range", {{"data", {1, 2, 1, 2}}}, "out",
                  {"ReduceLogSum r 1 1 data out 1 1 3"})
            .Input("data", {3e38f, 3e38f, 3e38f, 3e38f})
            .Gives("out", {1, 1, 1, 1}, {89.983139f})
            .BeyondHalves(),
        // Products whose partial products leave float's range where the
        // rule's product does not: over the channels of two positions,
        // {1e30, 1e30, 1e-30} (1e30, where float's partial product is inf) and
        // {1e-30, 1e-30, 1e30} (1e-30, where it is 0); their logs, ln 1e30 and
        // ln 1e-30, tell the second from 0.
        OwnNetRow("reduce product of values whose partial products leave float's range", {{"data", {1, 3, 1, 2}}},
                  "out", {"ReduceProd r 1 1 data p 1 1", "Log l 1 1 p out"})
            .Input("data", {1e30f, 1e-30f, 1e30f, 1e-30f, 1e-30f, 1e30f})
            .Gives("out", {1, 1, 1, 2}, {69.077553f, -69.077553f})
            .BeyondHalves(),
        // {1e-30, 1e-15, 1e30} over the channels: float's partial product
        // 1e-45 falls below 2^-126 and keeps one digit, so the product comes
        // back as 1.4e-15 where the rule gives 1e-15 (ln -34.538776).
        OwnNetRow("reduce product whose partial product falls below float's normal range and comes back",
                  {{"data", {1, 3, 1, 1}}}, "out", {"ReduceProd r 1 1 data p 1 1", "Log l 1 1 p out"})
            .Input("data", {1e-30f, 1e-15f, 1e30f})
            .Gives("out", {1, 1, 1, 1}, {-34.538776f})
            .BeyondHalves(),
        // Over the width of two channels: {1e30, 1e30, -1e-30} (-1e30) and
        // {1e30, 1e30, 0}, whose 0 float's inf turns into NaN.
        OwnNetRow("reduce product over the plane of values whose partial products pass float's range",
                  {{"data", {1, 2, 1, 3}}}, "out", {"ReduceProd r 1 1 data out 1 3"})
            .Input("data", {1e30f, 1e30f, -1e-30f, 1e30f, 1e30f, 0.0f})
            .Gives("out", {1, 2, 1, 1}, {-1e30f, 0.0f})
            .BeyondHalves(),
        // LRN across the channels of three positions, a window of both: x /
        // sqrt(3 / 3 x (x0^2 + x1^2)), for {3e20, 4e20}, whose squares pass
        // float's range, {3, -4}, and {3e-30, 4e-30}, whose squares fall
        // below it.
        OwnLayerRow("LRN of values whose squares leave float's range", {1, 2, 1, 3}, "LRN", "3 0.5 0 3")
            .Input("data", {3e20f, 3.0f, 3e-30f, 4e20f, -4.0f, 4e-30f})
            .Gives("out", {1, 2, 1, 3}, {0.6f, 0.6f, 0.6f, 0.8f, -0.8f, 0.8f})
            .BeyondHalves(),
        // A power of the base past float's range: 6e4 / (3.6e9)^4.25 is
        // 6e4^-7.5, about 1.4e-36, where float's power is inf and the
        // quotient 0; its log, -7.5 ln 6e4, tells them apart.
        OwnNetRow("LRN of a base whose power passes float's range", {{"data", {1, 1, 1, 1}}}, "out",
                  {"LRN n 1 1 data q 1 4.25 0 1", "Log l 1 1 q out"})
            .Input("data", {60000.0f})
            .Gives("out", {1, 1, 1, 1}, {-82.515749f})
            .BeyondHalves(),
    };
}

}  // namespace cross_device
}  // namespace krni
