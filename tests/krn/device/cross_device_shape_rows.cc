#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"
#include "support/test_values.h"

namespace krni {
namespace cross_device {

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

namespace {

// A Concat along the channels of data [1, channels, 2, 2] (values 1, 2, ...)
// and a ConstantOfShape of dims [1, 0, 2, 2], which the folder computes: the
// output is the data. The packed device copied from the empty constant's
// null memory.
NetRow ConcatOfNoElement(int channels, bool empty_first) {
    std::vector<float> data(static_cast<size_t>(channels) * 4);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<float>(i + 1);
    }
    const std::string name = "concat of a constant of no element: beside " + std::to_string(channels) + " channels" +
                             (empty_first ? ", the constant first" : "");
    return OwnModelRow(name, "data 4 1 " + std::to_string(channels) + " 2 2 0", "out",
                       {"ConstantOfShape cos 1 1 n c",
                        empty_first ? "Concat zq7 2 1 c data out 1" : "Concat zq7 2 1 data c out 1"},
                       {{"n", nimbo_test::Int32Buffer({1, 0, 2, 2}, {4})}}, 1,
                       [](Serializer& s) {
                           nimbo_test::PutLayerHeader(s, "ConstantOfShape", "cos");
                           s.PutRaw(nimbo_test::FloatBuffer({3.0f}, {1}));
                       })
        .Input("data", data)
        .Gives("out", {1, channels, 2, 2}, data)
        .DimsNotPacked("which this format cannot hold");
}

}  // namespace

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
        // A reduction over every axis gives a scalar, one element: none to
        // compute it from.
        NetRow("max over all of an empty pooling", Net({input, empty, "Reduction r 1 1 p out 0=4 1=1"}))
            .Refused(KRNERR_PARAM_ERR, refused("r", "Reduction")),
        NetRow("sum over all of an empty pooling", Net({input, empty, "Reduction r 1 1 p out 0=0 1=1"}))
            .Refused(KRNERR_PARAM_ERR, refused("r", "Reduction")),
        NetRow("max over all of an empty pooling keeping dims",
               Net({input, empty, "Reduction r 1 1 p out 0=4 1=1 4=1"}))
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
        NetRow("max over all after a reshape that empties its input",
               Net({"Input data 0 1 data 0=6 1=6 2=3", empty, "Reduction r 1 1 p out 0=4 1=1"}))
            .Range(Data(3, 4, 4), Data(3, 6, 6))
            .Then(Data(3, 4, 4), KRNERR_PARAM_ERR)
            .Then(Data(3, 5, 5)),
        // A split into a piece of no element: nothing is copied into it (the
        // CPU device once copied to its null memory, and a Metal dispatch of
        // no thread failed), and the other pieces are computed.
        OwnNetRow("split of a piece of no element", {{"data", {2, 1, 3}}}, "o0 o1",
                  {"SplitV layer 1 2 data o0 o1 -1 2 0 3"}),
        OwnNetRow("split of the channels around a piece of no element", {{"data", {1, 6, 2, 3}}}, "o0 o1 o2",
                  {"SplitV layer 1 3 data o0 o1 o2 1 3 2 0 4"}),
        OwnNetRow("split of one dim into a piece of no element", {{"data", {7}}}, "o0 o1",
                  {"SplitV layer 1 2 data o0 o1 0 2 7 0"}),
        // A join reads nothing of an input of no element; at low precision
        // the packed device converts it beside the others.
        OwnNetRow("concat with an input of no element", {{"data", {2, 5, 3}}}, "out",
                  {"SplitV s 1 2 data e x 1 2 0 5", "Concat c 3 1 x e x out 1"}),
        ConcatOfNoElement(4, false),
        ConcatOfNoElement(4, true),
        ConcatOfNoElement(3, false),
        ConcatOfNoElement(3, true),
        // An index kind checks its indices though its output holds no
        // element; indices inside the data give the empty output on every
        // device (an index outside fails the forward: reference_net_test).
        OwnNetRow("gather from data with an empty dim off the axis",
                  {{"data", {2, 3}}, {"idx", {2}, DATA_TYPE_INT32}}, "out",
                  {"SplitV s 1 2 data e x 1 2 0 3", "Gather g 2 1 e idx out 0 0 0"})
            .Input("data", {1, 2, 3, 4, 5, 6})
            .Input("idx", {1, -2})
            .Gives("out", {2, 0}),
        OwnNetRow(kCpuOnly + "scatter of slices of no element into data with an empty dim",
                  {{"data", {2, 3}}, {"idx", {1, 1}, DATA_TYPE_INT32}, {"upd", {1, 3}}}, "out",
                  {"SplitV s 1 2 data e x 1 2 0 3", "SplitV t 1 2 upd ue ux 1 2 0 3", "ScatterND sc 3 1 e idx ue out"})
            .Input("data", {1, 2, 3, 4, 5, 6})
            .Input("idx", {1})
            .Input("upd", {7, 8, 9})
            .Gives("out", {2, 0}),
    };
}

namespace {

// The weight record of the convolution-family layer "layer".
std::function<void(Serializer&)> ConvWeights(const std::string& type, const std::vector<float>& filter,
                                             const std::vector<float>& bias = {}) {
    return [=](Serializer& out) { nimbo_test::PutConvWeights(out, type, "layer", filter, bias); };
}

}  // namespace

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

// Layers the removal pass drops, in models of every format. A Flatten goes
// only from axis 1 into InnerProducts of axis 1, which read its input alike
// (one of one dim or of five too, on every device): from another axis it
// gives the InnerProduct other rows ([2, 12] of [1, 2, 3, 4] from axis 2,
// [1, 48] of [2, 2, 3, 4] from axis 0), which the weights were made for. A network output behind a dropped layer keeps
// its name: ncnn declares as outputs the blobs no layer reads.
std::vector<NetRow> DroppedLayerRows() {
    const auto flatten = [](const char* name, const char* input, int axis, int outputs, int weights) {
        NetRow row(name,
                   nimbo_test::OwnDescription("1 3 1 4206624772", std::string(input) + " 0", "out",
                                              {"Flatten flat 1 1 data f " + std::to_string(axis),
                                               "InnerProduct ip 1 1 f out " + std::to_string(outputs) + " 1 0 1"}),
                   nimbo_test::OwnModel(1, [=](Serializer& s) {
                       nimbo_test::PutLayerHeader(s, "InnerProduct", "ip");
                       s.PutString("ip");
                       nimbo_test::PutFloatBuffer(s, nimbo_test::RandomFloats(weights, 71, -0.5f, 0.5f), {weights});
                       nimbo_test::PutFloatBuffer(s, nimbo_test::RandomFloats(outputs, 73), {outputs});
                   }));
        row.model_type = MODEL_TYPE_KRN;
        return row;
    };
    const std::string input = "Input data 0 1 data 0=3 1=2 2=4";
    const std::string conv = "Convolution cv 1 1 data c 0=2 1=1 5=1 6=8";
    const std::string conv_weights = FilterAndBias(8, 2, 75);
    const std::string no_weights = WeightBytes().Int(0).str();
    std::vector<NetRow> rows = {
        flatten("own-format flatten from axis 2 into an inner product", "data 4 1 2 3 4", 2, 3, 36),
        flatten("own-format flatten from axis 0 over a batch of 2 into an inner product", "data 4 2 2 3 4", 0, 8, 384),
        flatten("own-format flatten from axis 1 into an inner product, dropped", "data 4 2 2 3 4", 1, 3, 72),
        flatten("own-format flatten from axis 1 of one dim into an inner product, dropped", "data 1 6", 1, 3, 3),
        flatten("own-format flatten from axis 1 of five dims into an inner product, dropped", "data 5 2 2 3 2 2", 1, 3,
                72),
        flatten("own-format flatten from axis 2 into an inner product of weights for 24 inputs", "data 4 1 2 3 4", 2, 3,
                72)
            .Refused(KRNERR_PARAM_ERR, "the weights hold 72 values where 3 outputs of input length 12 need 36"),
        NetRow("dropout into the output", Net({input, conv, "Dropout dr 1 1 c out"}), conv_weights),
        NetRow("single-input concat into the output", Net({input, conv, "Concat ct 1 1 c out"}), conv_weights),
        NetRow("split into two outputs", Net({input, conv, "Split sp 1 2 c o1 o2"}), conv_weights),
        NetRow("dropout of the input into the output", Net({input, "Dropout dr 1 1 data out"}), no_weights),
        // The second copy's usual name, sp_o2, is a layer's of the model.
        NetRow("split of the input into two outputs beside a layer named as its second copy",
               Net({input, "Convolution sp_o2 1 1 data c 0=2 1=1 5=1 6=8", "Split sp 1 2 data o1 o2"}), conv_weights),
    };

    // Each kind the pass drops, on the way to dims the constant folder reads:
    // the folding run builds its layers before the network's passes, and no
    // device computes a Split or a Dropout. Here an ncnn Interp takes the
    // dims of the dropped layer's output (its rewrite reads them by a Shape);
    // small, counting 0 .. 7, upsamples by nearest pixels to data's 4 x 4.
    const std::vector<float> small_upsampled = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3,
                                                4, 4, 5, 5, 4, 4, 5, 5, 6, 6, 7, 7, 6, 6, 7, 7};
    const InputShapesMap data_4x4 = {{"data", {1, 2, 4, 4}}, {"small", {1, 2, 2, 2}}};
    const InputShapesMap data_2x2 = {{"data", {1, 2, 2, 2}}, {"small", {1, 2, 2, 2}}};
    for (const std::string dropped :
         {"Split k 1 2 data ref other", "Dropout k 1 1 data ref", "Concat k 1 1 data ref"}) {
        rows.push_back(NetRow("interp to the dims of a " + dropped.substr(0, dropped.find(' ')) + "'s output",
                              Net({"Input data 0 1 data 0=4 1=4 2=2", "Input small 0 1 small 0=2 1=2 2=2", dropped,
                                   "Interp up 2 1 small ref out 0=1"}))
                           .Range(data_2x2, data_4x4)
                           .Input("small", {0, 1, 2, 3, 4, 5, 6, 7})
                           .Gives("out", {1, 2, 4, 4}, small_upsampled)
                           .Then(data_2x2)
                           .Gives("out", {1, 2, 2, 2}, {0, 1, 2, 3, 4, 5, 6, 7}));
    }
    // The same in the own format: the exponent, the input's length, reaches
    // the Power through a Split; (x + 1)^3, then (x + 1)^2 after the reshape.
    rows.push_back(
        OwnNetRow("Power of an exponent from the dims through a Split", {{"data", {3}}}, "out",
                  {"Shape zq5 1 1 data s", "Split zq6 1 1 s t", "Cast zq7 1 1 t e 0", "Power zq8 2 1 data e out 1 1 1"})
            .Input("data", {0.5f, -0.5f, 1.0f})
            .Gives("out", {3}, {3.375f, 0.125f, 8.0f})
            .Then(DataDims({2}))
            .Gives("out", {2}, {2.25f, 0.25f}));
    return rows;
}

}  // namespace cross_device
}  // namespace krni
