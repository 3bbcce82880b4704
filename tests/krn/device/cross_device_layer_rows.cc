#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"
#include "support/test_values.h"

namespace krni {
namespace cross_device {

namespace {

// The values 0, 1, 2, ... of `channels` planes of h x w.
std::vector<float> Counting(int channels, int h, int w) {
    std::vector<float> values(static_cast<size_t>(channels * h * w));
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(i);
    }
    return values;
}

// Counting(channels, h, w) resized to oh x ow by nearest pixels: the source
// at floor(o * in / out) on each axis.
std::vector<float> NearestOfCounting(int channels, int h, int w, int oh, int ow) {
    std::vector<float> values;
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < oh; ++y) {
            for (int x = 0; x < ow; ++x) {
                values.push_back(static_cast<float>((c * h + y * h / oh) * w + x * w / ow));
            }
        }
    }
    return values;
}

// An ncnn Interp of two inputs: data [1, 3, 4, 4] (its own dims) resized by
// `params` to the dims of ref, whose own dims are 8 x 6 (H x W).
NetRow InterpToReference(const std::string& name, const std::string& params) {
    return NetRow(name, Net({"Input data 0 1 data 0=4 1=4 2=3", "Input ref 0 1 ref 0=6 1=8 2=3",
                             "Interp up 2 1 data ref out " + params}));
}

InputShapesMap DataAndReference(int h, int w, int ref_h, int ref_w) {
    return {{"data", {1, 3, h, w}}, {"ref", {1, 3, ref_h, ref_w}}};
}

}  // namespace

std::vector<NetRow> LayerRows() {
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
        NetRow(
            "conv and pool into concat",
            Net({"Input data 0 1 data 0=8 1=8 2=3", "Split split 1 2 data a b", "Pooling pool 1 1 a pa 0=0 1=2 2=2 5=0",
                 "Convolution conv 1 1 b cb 0=3 1=3 3=2 4=1 5=1 6=81", "Concat cat 2 1 pa cb out 0=0"}),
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
        NetRow(
            "depthwise 3x3 with a top pad past the kernel",
            Net({"Input data 0 1 data 0=5 1=5 2=4", "ConvolutionDepthWise dw 1 1 data out 0=4 1=3 4=3 5=1 6=36 7=4"}),
            FilterAndBias(36, 4, 31)),
        // A PReLU line without a slope count holds one slope, shared by the
        // channels on every device.
        NetRow("prelu with one slope and no count", Net({"Input data 0 1 data 0=4 1=3 2=5", "PReLU pr 1 1 data out"}),
               WeightBytes().Floats({0.25f}).str()),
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
               Net({"Input data 0 1 data 0=9 1=4 2=3", "Split s 1 2 data a b", "Pooling pool 1 1 a p 0=0 1=2 11=6 2=2",
                    "Pooling pool2 1 1 b q 0=0 1=2 2=2", "Concat cat 2 1 p q out 0=1"})),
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
        OwnModelRow("a network input of no dims", "data 2 2 3 0 : s 0 0", "out", {"Add zq7 2 1 data s out"})
            .Refused(KRNERR_PARAM_ERR, "network input s is declared with no dims, and layer zq7 reads it"),
        // The folder, which a Shape layer brings, takes the instance's dims
        // of every input.
        OwnModelRow("dims of a network input no layer reads", "data 2 2 3 0 : extra 1 3 0", "out",
                    {"Shape zq5 1 1 data s", "Cast zq7 1 1 s out 0"})
            .Range({{"data", {2, 3}}, {"extra", {3}}}, {{"data", {2, 3}}, {"extra", {3}}})
            .Refused(KRNERR_PARAM_ERR, "network input extra is read by no layer"),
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
        NetRow("group convolution", Net({input_6x5x4, "Convolution conv 1 1 data out 0=6 1=3 4=1 5=1 6=108 7=2"}),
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
        NetRow("BinaryOp pow with a fractional exponent", Net({input_4x3x2, "BinaryOp pow 1 1 data out 0=6 1=1 2=0.5"}))
            .Input("data", nimbo_test::RandomFloats(24, 13, 0.0f, 4.0f)),
        NetRow("BinaryOp pow of two blobs", Net({input_4x3x2, "Split s 1 2 data a b", "BinaryOp pow 2 1 a b out 0=6"}))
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
            .Refused(KRNERR_PARAM_ERR,
                     "InnerProductLayer fc: the weights hold 288 values where 2 outputs of "
                     "input length 128 need 256"),
        NetRow("instance norm with one scale for three channels",
               Net({"Input data 0 1 data 0=4 1=4 2=3", "InstanceNorm in 1 1 data in 0=1 1=0.001 2=1"}),
               WeightBytes().Floats({1.5f, 0.25f}).str())
            .Refused(KRNERR_PARAM_ERR, "InstanceNormLayer in: the scale holds 1 and the bias 1 values for 3 channels"),
        // Weights along the channels, checked by the layers' shape step:
        // refused alike when the instance is made, or at the reshape that
        // changes the channels (the instance stays at its channels).
        NetRow("prelu of four slopes over eight channels",
               Net({"Input data 0 1 data 0=4 1=4 2=8", "PReLU pr 1 1 data out 0=4"}),
               WeightBytes().Floats({0.25f, 0.5f, 0.75f, 1.0f}).str())
            .Refused(KRNERR_PARAM_ERR, "PReluLayer pr: the slope holds 4 values for 8 channels"),
        NetRow("batchnorm of four channels over three",
               Net({"Input data 0 1 data 0=4 1=4 2=3", "BatchNorm bn 1 1 data out 0=4"}), BatchNormWeights())
            .Refused(KRNERR_PARAM_ERR, "BatchNormLayer bn: the scale holds 4 and the bias 4 values for 3 channels"),
        NetRow("scale of two values with a bias over three channels",
               Net({"Input data 0 1 data 0=4 1=4 2=3", "Scale sc 1 1 data out 0=2 1=1"}),
               WeightBytes().Floats({1.5f, -2.0f, 0.5f, 0.25f}).str())
            .Refused(KRNERR_PARAM_ERR, "ScaleLayer sc: the scale holds 2 and the bias 2 values for 3 channels"),
        NetRow("prelu reshaped to other channels",
               Net({"Input data 0 1 data 0=4 1=4 2=4", "PReLU pr 1 1 data out 0=4"}),
               WeightBytes().Floats({0.25f, 0.5f, 0.75f, 1.0f}).str())
            .Then(Data(8, 4, 4), KRNERR_PARAM_ERR)
            .Then(Data(4, 3, 5)),
        NetRow("batchnorm reshaped to other channels",
               Net({"Input data 0 1 data 0=4 1=4 2=4", "BatchNorm bn 1 1 data out 0=4"}), BatchNormWeights())
            .Then(Data(3, 4, 4), KRNERR_PARAM_ERR)
            .Then(Data(8, 2, 2), KRNERR_PARAM_ERR)
            .Then(Data(4, 5, 3)),
        NetRow("slice with the rest of the axis before its last size",
               Net({"Input data 0 1 data 0=4 1=4 2=4", "Slice Gather_20 1 2 data a b -23300=2,-233,-233 1=0"}))
            .Refused(KRNERR_INVALID_MODEL, "layer Gather_20 (Slice): a -233 size before the last is not supported"),
    };
    // Models a device refuses when the instance is made while the other
    // devices compute them (KnownGaps), mostly the Metal device's, and a
    // reshape that moves the inner product's input to other channels of the
    // same length (its weights packed by channel must be packed again).
    const std::string input_5x4x3 = "Input data 0 1 data 0=5 1=4 2=3";
    const std::vector<NetRow> metal = {
        NetRow("eltwise sum of three inputs",
               Net({input_5x4x3, "Split s 1 3 data a b c", "Eltwise sum 3 1 a b c out 0=1"})),
        NetRow("padding replicate", Net({input_5x4x3, "Padding pad 1 1 data out 0=1 1=2 2=2 3=1 4=1"})),
        // No packed LRN: a known gap of the packed device.
        NetRow("LRN across channels", Net({input_5x4x3, "LRN norm1 1 1 data out 0=0 1=3 2=0.5 3=0.75 4=1.0"})),
        NetRow("squeeze-excitation gate on a batch of two",
               Net({"Input data 0 1 data 0=4 1=4 2=8", "Split s 1 2 data a b", "Pooling gp 1 1 a p 0=1 4=1",
                    "Convolution fc 1 1 p f 0=8 1=1 5=1 6=64", "Sigmoid sg 1 1 f g", "BinaryOp gate 2 1 b g out 0=2"}),
               FilterAndBias(64, 8, 63))
            .Range({{"data", {2, 8, 4, 4}}}, {{"data", {2, 8, 4, 4}}}),
        // The same kind of operand made by a reshape: the input keeps its
        // batch of two and repeats along its columns against the constant.
        OwnModelRow("quotient by a constant of a batch of two, reshaped to one column", "data 2 2 2 0", "out",
                    {"Div op 2 1 data k out -1"},
                    {{"k", nimbo_test::FloatBuffer(nimbo_test::RandomFloats(4, 67, 0.5f, 2.0f), {2, 2})}})
            .Range(DataDims({2, 1}), DataDims({2, 2}))
            .Then(DataDims({2, 1}))
            .Then(DataDims({2, 2}))
            .DimsNotPacked("layer op (Div) reads the constant \"k\" of dims [2, 2]"),
        NetRow("inner product on other channels of the same length",
               Net({"Input data 0 1 data 0=3 1=3 2=16", "InnerProduct fc 1 1 data out 0=2 1=1 2=288"}),
               FilterAndBias(288, 2, 61))
            .Then(Data(8, 3, 6))
            .Then(Data(16, 3, 3)),
    };
    rows.insert(rows.end(), metal.begin(), metal.end());
    // Channel shuffles: a reverse one (its forward group settled from the
    // channels at every reshape), and groups no kernel can shuffle by,
    // refused when the instance is made.
    const std::string input_3x2x6 = "Input data 0 1 data 0=3 1=2 2=6";
    const std::vector<NetRow> shuffles = {
        NetRow("reverse channel shuffle", Net({input_3x2x6, "ShuffleChannel sh 1 1 data out 0=2 1=1"}))
            .Range(Data(4, 2, 3), Data(12, 2, 3))
            .Then(Data(4, 2, 3))
            .Then(Data(12, 2, 3))
            .Then(Data(5, 2, 3), KRNERR_PARAM_ERR),
        NetRow("channel shuffle of group 0", Net({input_3x2x6, "ShuffleChannel sh 1 1 data out 0=0"}))
            .Refused(KRNERR_PARAM_ERR, "ShuffleLayer sh: channels are no multiple of the group 0"),
        NetRow("channel shuffle of a negative group", Net({input_3x2x6, "ShuffleChannel sh 1 1 data out 0=-2"}))
            .Refused(KRNERR_PARAM_ERR, "ShuffleLayer sh: channels are no multiple of the group -2"),
        NetRow("channel shuffle of a group that does not divide the channels",
               Net({input_3x2x6, "ShuffleChannel sh 1 1 data out 0=4"}))
            .Refused(KRNERR_PARAM_ERR, "ShuffleLayer sh: channels are no multiple of the group 4"),
    };
    rows.insert(rows.end(), shuffles.begin(), shuffles.end());

    // With the scalar flag the scalar is the exponent, whatever second bottom
    // the line lists: the square roots of 0, 1, 4, ..., 529 are 0 .. 23.
    std::vector<float> squares;
    std::vector<float> roots;
    for (int i = 0; i < 24; ++i) {
        squares.push_back(static_cast<float>(i * i));
        roots.push_back(static_cast<float>(i));
    }
    const struct {
        const char* second;
        std::vector<std::string> lines;
        // e is a network input no layer reads.
        bool unread_input = false;
    } listed_bottoms[] = {
        {"a split's output", {"Split s 1 2 data a b", "BinaryOp pow 2 1 a b out 0=6 1=1 2=0.5"}},
        {"a network input", {"Input e 0 1 e 0=4 1=3 2=2", "BinaryOp pow 2 1 data e out 0=6 1=1 2=0.5"}, true},
        {"its first", {"BinaryOp pow 2 1 data data out 0=6 1=1 2=0.5"}},
        {"a layer's output no other reads", {"ReLU r 1 1 data e", "BinaryOp pow 2 1 data e out 0=6 1=1 2=0.5"}},
    };
    for (const auto& form : listed_bottoms) {
        std::vector<std::string> lines = {input_4x3x2};
        lines.insert(lines.end(), form.lines.begin(), form.lines.end());
        rows.push_back(
            NetRow(std::string("BinaryOp pow with a scalar, listing as second bottom ") + form.second, Net(lines))
                .Input("data", squares)
                .Gives("out", {1, 2, 3, 4}, roots));
        // New dims for it are refused, as for any input no layer reads,
        // where they were taken.
        if (form.unread_input) {
            NetRow reshaped = rows.back();
            reshaped.name += ", given new dims";
            rows.push_back(reshaped.Then({{"data", {1, 2, 3, 4}}, {"e", {1, 2, 3, 5}}}, KRNERR_PARAM_ERR));
        }
    }

    // Records no device computes, refused by the layer's shape step on every
    // device when the instance is made or reshaped, naming the layer, rather
    // than by every Forward; records the CPU device computes and the others
    // refuse when the instance is made; and a concat of one input, a copy on
    // every device.
    const std::string input_4x4x3 = "Input data 0 1 data 0=4 1=4 2=3";
    const std::string input_3x3x1 = "Input data 0 1 data 0=3 1=3 2=1";
    const std::vector<NetRow> no_device = {
        NetRow("normalize across spatial positions",
               Net({input_4x4x3, "Normalize nz 1 1 data o 0=1 1=1 2=0.0001 3=1"}))
            .Refused(KRNERR_PARAM_ERR,
                     "NormalizeLayer nz: a norm across spatial positions (across_spatial 1) is not supported"),
        OwnLayerRow("normalize along axis 2", {1, 3, 4, 4}, "Normalize", "0 0.0001 0 2 2")
            .Refused(KRNERR_PARAM_ERR, "NormalizeLayer layer: axis 2 is not supported"),
        OwnLayerRow("normalize of order 3", {1, 3, 4, 4}, "Normalize", "0 0.0001 0 1 3")
            .Refused(KRNERR_PARAM_ERR, "NormalizeLayer layer: p 3 is not supported"),
        NetRow("reflect padding as wide as its input", Net({input_3x3x1, "Padding pd 1 1 data o 0=0 1=0 2=0 3=3 4=2"}))
            .Refused(KRNERR_PARAM_ERR, "PadLayer pd: a reflect pad of 3 along the width reaches past the input's 3"),
        NetRow("edge padding of the channels", Net({input_4x4x3, "Padding pd 1 1 data o 0=1 4=1 7=1"}))
            .Refused(KRNERR_PARAM_ERR, "PadLayer pd: an edge pad along the channels is not supported"),
        OwnLayerRow("reflect PadV2 as deep as its channels", {1, 3, 4, 4}, "PadV2", "4 0 3 0 0 0 0 0 0 1")
            .Refused(KRNERR_PARAM_ERR, "PadV2Layer layer: a reflect pad of 3 along dim 1 reaches past"),
        // Made at 5x5: the reshape to 3x3 is refused, the instance stays at
        // 5x5 and forwards, and a later 4x4 runs.
        NetRow("reflect padding reshaped below its pad",
               Net({"Input data 0 1 data 0=5 1=5 2=1", "Padding pd 1 1 data o 0=0 1=0 2=0 3=3 4=2"}))
            .Range(Data(1, 3, 3), Data(1, 5, 5))
            .Then(Data(1, 3, 3), KRNERR_PARAM_ERR)
            .Then(Data(1, 4, 4)),
        NetRow("padding that crops", Net({input_4x4x3, "Padding pd 1 1 data o 0=-1 1=1 2=2 3=-2"})),
        OwnLayerRow("normalize of one dim", {8}, "Normalize", "0 0.0001 0 1 2")
            .Refused(KRNERR_PARAM_ERR, "NormalizeLayer layer: input has too few dims"),
        NetRow("prior box without an image size", Net({input_4x4x3, "PriorBox p 1 1 data o -23300=1,2"}))
            .Refused(KRNERR_PARAM_ERR, "PriorBoxLayer p: no image size"),
        NetRow("concat of one input", Net({input_4x4x3, "Concat c 1 1 data o 0=0"})),
        // A plane of 4e6 x 4e6 leaves int on every device (the Metal device
        // formed width x height before any memory was planned).
        NetRow("interp to a plane past int", Net({input_4x4x3, "Interp i 1 1 data o 0=1 1=1000000 2=1000000"}))
            .Refused(KRNERR_INST_ERR, "layer i: output o is too large: blob memory size overflow"),
        OwnLayerRow("reorg of mode 2", {1, 4, 8, 8}, "Reorg", "2 0 0 2")
            .Refused(KRNERR_PARAM_ERR, "ReorgLayer layer: mode 2 is not supported (0 or 1)"),
        OwnLayerRow("pixel shuffle of channels no multiple of its factor squared", {1, 6, 3, 3}, "PixelShuffle", "2")
            .Refused(KRNERR_PARAM_ERR, "PixelShuffleLayer layer: 6 channels are no multiple of 4"),
        OwnLayerRow("upsample to sizes by mode 0", {1, 3, 4, 4}, "Upsample", "0 2 2 0 8 8")
            .Refused(KRNERR_PARAM_ERR, "UpsampleLayer layer: resize mode 0 is not supported"),
        // A shape step's message without the layer's name gets it, with the kind.
        OwnLayerRow("squeeze of an axis that is not 1", {1, 3, 1, 1}, "Squeeze", "1 1")
            .Refused(KRNERR_PARAM_ERR, "layer layer (Squeeze): SqueezeLayer has invalid input axes"),
        // Computed by the CPU device and refused by the others when made.
        OwnLayerRow("normalize by the largest value", {1, 5, 3, 3}, "Normalize", "0 0.0001 0 1 2147483647"),
        OwnLayerRow("PadV2 of the batch", {1, 3, 4, 4}, "PadV2", "4 1 0 0 1 0 0 1 0 0 1.5"),
        OwnLayerRow("PadV2 of a 3-D input", {1, 3, 4}, "PadV2", "3 0 1 2 0 1 0 0 1.5"),
    };
    rows.insert(rows.end(), no_device.begin(), no_device.end());

    // An ncnn reduction over every axis (1=1) keeps the axes its line lists:
    // written without them, it reads back over every axis, not axis 1.
    const std::string input_3x2x4 = "Input data 0 1 data 0=3 1=2 2=4";
    rows.push_back(NetRow("sum over every axis of a line that lists axis 1",
                          Net({input_3x2x4, "Reduction r 1 1 data o 0=0 1=1 4=0 -23303=1,1"})));
    rows.push_back(NetRow("mean over every axis kept, of a line that lists axes 1 and 2",
                          Net({input_3x2x4, "Reduction r 1 1 data o 0=3 1=1 4=1 -23303=2,1,2"})));

    // A constant's stored dims decide its broadcast: [2, 3, 2, 2] grows the
    // batch of [1, 3, 2, 2], and [3] runs along the width of [1, 3, 3, 3],
    // where the count alone would give no shape, or one per channel. The
    // versions whose records drop dims refuse them naming the layer.
    auto constant = [](const std::vector<float>& values, const DimsVector& dims) {
        return [values, dims](Serializer& out) {
            nimbo_test::PutLayerHeader(out, "Add", "layer");
            nimbo_test::PutFloatBuffer(out, values, dims);
        };
    };
    const std::string dims_refused = "layer layer (Add) has a constant of dims ";
    rows.push_back(OwnLayerRow("constant of its own batch", {1, 3, 2, 2}, "Add", "1",
                               constant(nimbo_test::RandomFloats(24, 91), {2, 3, 2, 2}))
                       .DimsNotPacked(dims_refused + "[2, 3, 2, 2]"));
    rows.push_back(OwnLayerRow("constant along the width", {1, 3, 3, 3}, "Add", "1", constant({0.5f, -1.0f, 2.0f}, {3}))
                       .DimsNotPacked(dims_refused + "[3]"));

    // An ncnn Interp of two inputs takes its output's height and width from
    // the second input's dims, never its values: the same output where the
    // record's sizes say them too (they computed so before), the reference's
    // where the sizes differ, at every reshape of either input.
    std::vector<float> per_channel;
    for (float value : {0.5f, -1.25f, 2.0f}) {
        per_channel.insert(per_channel.end(), 16, value);
    }
    std::vector<float> resized_per_channel;
    for (float value : {0.5f, -1.25f, 2.0f}) {
        resized_per_channel.insert(resized_per_channel.end(), 64, value);
    }
    rows.push_back(NetRow("interp to the dims of a reference, as its sizes say",
                          Net({input_4x4x3, "Input ref 0 1 ref 0=8 1=8 2=3", "Interp up 2 1 data ref out 0=2 3=8 4=8"}))
                       .Input("data", per_channel)
                       .Gives("out", {1, 3, 8, 8}, resized_per_channel));
    rows.push_back(InterpToReference("interp to the dims of a reference, not its sizes", "0=1 3=5 4=5")
                       .Range(DataAndReference(2, 2, 3, 3), DataAndReference(4, 4, 8, 6))
                       .Input("data", Counting(3, 4, 4))
                       .Gives("out", {1, 3, 8, 6}, NearestOfCounting(3, 4, 4, 8, 6))
                       .Then(DataAndReference(4, 4, 3, 5))
                       .Gives("out", {1, 3, 3, 5}, NearestOfCounting(3, 4, 4, 3, 5))
                       .Then(DataAndReference(2, 2, 3, 5))
                       .Gives("out", {1, 3, 3, 5}, NearestOfCounting(3, 2, 2, 3, 5))
                       .Then(DataAndReference(4, 4, 8, 6))
                       .Gives("out", {1, 3, 8, 6}, NearestOfCounting(3, 4, 4, 8, 6)));
    rows.push_back(InterpToReference("interp by scales to the dims of a reference", "0=2 1=0.5 2=0.5")
                       .Range(DataAndReference(4, 4, 3, 3), DataAndReference(4, 4, 8, 6))
                       .Gives("out", {1, 3, 8, 6})
                       .Then(DataAndReference(4, 4, 3, 4))
                       .Gives("out", {1, 3, 3, 4}));
    // The reference a layer's output: its dims are known before the forward.
    rows.push_back(NetRow("interp to the dims of a pooled reference",
                          Net({input_4x4x3, "Input ref 0 1 ref 0=6 1=8 2=3",
                               "Pooling pool 1 1 ref pooled 0=0 1=2 2=2 5=1", "Interp up 2 1 data pooled out 0=1"}))
                       .Input("data", Counting(3, 4, 4))
                       .Gives("out", {1, 3, 4, 3}, NearestOfCounting(3, 4, 4, 4, 3)));
    // A feature pyramid: the level data is read by a pooling, as the
    // Interp's reference and by the add, through a Split. Channel 0 counts
    // 0 .. 15; its 2x2 maxima 5, 7, 13, 15 upsample by nearest pixels and add
    // to it; channel 1 is 16 more, so its sums are 32 more.
    const std::vector<float> pyramid_channel = {5, 6, 9, 10, 9, 10, 13, 14, 21, 22, 25, 26, 25, 26, 29, 30};
    std::vector<float> pyramid = pyramid_channel;
    for (float value : pyramid_channel) {
        pyramid.push_back(value + 32);
    }
    rows.push_back(NetRow("interp of a pooled level to the dims of its split input, added to it",
                          Net({"Input data 0 1 data 0=4 1=4 2=2", "Split sp 1 3 data lateral ref skip",
                               "Pooling pool 1 1 lateral top 0=0 1=2 2=2 5=1", "Interp up 2 1 top ref upsampled 0=1",
                               "BinaryOp add 2 1 upsampled skip out 0=0"}))
                       .Range(Data(2, 2, 2), Data(2, 4, 4))
                       .Input("data", Counting(2, 4, 4))
                       .Gives("out", {1, 2, 4, 4}, pyramid)
                       .Then(Data(2, 2, 2))
                       .Gives("out", {1, 2, 2, 2}, {3, 4, 5, 6, 11, 12, 13, 14})
                       .Then(Data(2, 4, 4))
                       .Gives("out", {1, 2, 4, 4}, pyramid));
    rows.push_back(NetRow("interp of three inputs", Net({input_4x4x3, "Input ref 0 1 ref 0=8 1=8 2=3",
                                                         "Interp up 3 1 data ref ref out 0=1"}))
                       .Refused(KRNERR_INVALID_MODEL, "layer up (Interp) reads 3 inputs"));
    return rows;
}

}  // namespace cross_device
}  // namespace krni
