#include <cmath>
#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"
#include "support/test_values.h"

namespace krni {
namespace cross_device {

namespace {

// A reduction of an int32-castable input to a scalar, cast to int32 and
// back: a blob of no dims through the packed device's dims checks.
NetRow OwnCastOfScalar() {
    NetRow row("scalar cast to int32 and back",
               nimbo_test::OwnDescription(
                   "1 3 1 4206624772", "data 4 1 3 2 2 0", "out",
                   {"ReduceSum sum 1 1 data s 0 0 1 2 3", "Cast to 1 1 s i 3", "Cast back 1 1 i out 0"}),
               nimbo_test::OwnModel(0));
    row.model_type = MODEL_TYPE_KRN;
    return row.Input("data", {1.5f, -2.0f, 3.25f, 0.5f, 7.0f, -1.0f, 2.0f, 4.0f, -3.5f, 1.0f, 0.0f, 2.5f});
}

}  // namespace

// What the forward fuzzer found: models one device made and then could not
// forward, or computed otherwise than the CPU device. Each is refused when the
// instance is made, on every device, naming the layer, or computed alike.
std::vector<NetRow> FuzzFindingRows() {
    const std::string input_3x3x6 = "Input data 0 1 data 0=3 1=3 2=6";
    // A reduction over every axis without keeping them: a blob of no dims.
    const std::string to_scalar = "Reduction sum 1 1 data s 0=0 1=0 4=0 -23303=4,0,1,2,3";
    std::vector<NetRow> rows = {
        // The shuffle's group must divide the channels on every device (the
        // layer rows hold forward groups that do not).
        NetRow("reverse shuffle of group 0", Net({input_3x3x6, "ShuffleChannel sh 1 1 data out 0=0 1=1"}))
            .Refused(KRNERR_PARAM_ERR, "ShuffleLayer sh: channels are no multiple of the group 0"),
        NetRow("shuffle of a scalar", Net({input_3x3x6, to_scalar, "ShuffleChannel sh 1 1 s out 0=1"}))
            .Refused(KRNERR_PARAM_ERR, "ShuffleLayer sh: the input has no channel axis"),
        // The channels an input takes at a reshape are checked at that reshape.
        NetRow("shuffle reshaped to channels its group does not divide",
               Net({"Input data 0 1 data 0=2 1=2 2=9", "ShuffleChannel sh 1 1 data out 0=3"}))
            .Range(Data(3, 2, 2), Data(9, 2, 2))
            .Then(Data(6, 2, 2))
            .Then(Data(4, 2, 2), KRNERR_PARAM_ERR)
            .Then({})
            .Then(Data(3, 2, 2)),
        // An output past the memory a device plans (2.4 GB of floats; on the
        // Metal device 1.6 GB of halves, past its largest buffer of 1 GiB) is
        // refused when the instance is made, naming the layer, on every
        // device: the Metal device named nothing.
        OwnNetRow("upsample to 600 million elements", {{"data", {1, 3, 100, 100}}}, "out",
                  {"Upsample zq7 1 1 data out 1 141.42 141.42"})
            .Refused(KRNERR_INST_ERR, "layer zq7 (Upsample): blob memory size overflow"),
        // A dropped Split writing one blob twice named no layer.
        NetRow("split writing a blob twice", Net({input_3x3x6, "Split split 1 3 data a b a", "Sigmoid sig 1 1 a out"}))
            .Refused(KRNERR_INVALID_MODEL, "layer split (Split): duplicated output blobs"),
        // A window of no channel, or of a negative count, has no meaning.
        NetRow("LRN of local size 0", Net({input_3x3x6, "LRN lrn 1 1 data out 0=0 1=0 2=1 3=-1 4=0.1"}))
            .Refused(KRNERR_PARAM_ERR, "LRNLayer lrn: local size 0 is below 1"),
        NetRow("LRN of local size -3", Net({input_3x3x6, "LRN lrn 1 1 data out 0=0 1=-3"}))
            .Refused(KRNERR_PARAM_ERR, "LRNLayer lrn: local size -3 is below 1"),
        NetRow("LRN of a scalar", Net({input_3x3x6, to_scalar, "LRN lrn 1 1 s out 0=0 1=3"}))
            .Refused(KRNERR_PARAM_ERR, "LRNLayer lrn: input has too few dims"),
        // A scalar through element-wise layers, at low precision too.
        NetRow("reduction to a scalar, then a sigmoid",
               Net({input_3x3x6, "Eltwise e 2 1 data data d2 0=2", "Reduction l2 1 1 d2 s 0=8 1=0 4=0 -23303=4,0,1,2,3",
                    "Sigmoid sig 1 1 s out"})),
        NetRow("reduction to a scalar, then an absolute value",
               Net({input_3x3x6, to_scalar, "AbsVal abs 1 1 s a", "Split split 1 2 a out out2"})),
        // An ncnn MemoryData against a scalar: its count decides, not its
        // dims, as for a constant stored without dims at every rank.
        NetRow("constant of ones against a scalar",
               Net({input_3x3x6, to_scalar, "ReLU relu 1 1 s r 0=0", "MemoryData m 0 1 m 0=1 1=1 2=1",
                    "BinaryOp sub 2 1 m r out 0=1"}),
               WeightBytes().Floats({0.5f}).str()),
        NetRow("constant of 3 x 2 against a scalar",
               Net({input_3x3x6, to_scalar, "MemoryData m 0 1 m 0=3 1=2", "BinaryOp add 2 1 s m out 0=0"}),
               WeightBytes().Floats({0.5f, -1.0f, 2.0f, 0.25f, -3.0f, 1.5f}).str())
            .Refused(KRNERR_LAYER_ERR, "(name: add): 6 constant values against a scalar"),
        // The same scalar into an own-format cast to int32 and back.
        OwnCastOfScalar(),
    };
    // Instance norm without epsilon over six channels: the lanes that pad the
    // second channel quad hold a plane of zeros, whose variance is 0, and
    // must not reach a consumer that reads whole quads.
    struct Consumer {
        const char* name;
        std::string line;
        std::string weights;
    };
    const std::vector<Consumer> consumers = {
        {"deconvolution", "Deconvolution k 1 1 n out 0=4 1=5 3=1 4=0 5=1 6=600", FilterAndBias(600, 4, 41)},
        {"1x1 convolution", "Convolution k 1 1 n out 0=4 1=1 5=1 6=24", FilterAndBias(24, 4, 43)},
        {"inner product", "InnerProduct k 1 1 n out 0=3 1=1 2=360", FilterAndBias(360, 3, 47)},
    };
    const std::string scale_and_bias =
        WeightBytes().Floats({1.0f, 0.5f, -1.0f, 2.0f, 0.25f, 1.0f, 0.0f, 0.1f, -0.2f, 0.3f, 0.0f, 1.0f}).str();
    for (const Consumer& consumer : consumers) {
        rows.push_back(NetRow(std::string("instance norm of eps 0 into ") + consumer.name,
                              Net({"Input data 0 1 data 0=5 1=4 2=6", "AbsVal abs 1 1 data a",
                                   "InstanceNorm in 1 1 a n 0=6 1=0 2=1", consumer.line}),
                              scale_and_bias + consumer.weights));
    }
    // An operand of fewer dims than the other, aligned at the last dim. The
    // blocked layouts keep a (1, W), (H, W) or (C, H, W) blob by its own dims
    // (dim 1 as channels), not as the four-dim operand it broadcasts as.
    struct Operand {
        const char* name;
        std::vector<std::string> lines;  // writing blob "b" from "a"
        std::string weights;
    };
    const std::vector<Operand> operands = {
        {"(W)", {"Reduction r 1 1 a b 0=0 1=0 4=0 -23303=3,0,1,2"}, ""},
        {"(1, W)", {"Reduction r 1 1 a b 0=0 1=0 4=0 -23303=2,1,2"}, ""},
        {"(H, W)", {"Reduction r 1 1 a b 0=0 1=0 4=0 -23303=2,0,1"}, ""},
        {"(C, H, W)", {"Reduction r 1 1 a b 0=0 1=0 4=0 -23303=1,0"}, ""},
        {"constant (W)", {"MemoryData m 0 1 b 0=4"}, WeightBytes().Floats({0.5f, -1.0f, 2.0f, 1.5f}).str()},
        {"constant (H, W)",
         {"MemoryData m 0 1 b 0=4 1=3"},
         WeightBytes().Floats({0.5f, -1.0f, 2.0f, 1.5f, 3.0f, -0.25f, 1.0f, 4.0f, -2.0f, 0.75f, 2.5f, -3.0f}).str()},
        {"constant (C, H, W)",
         {"MemoryData m 0 1 b 0=4 1=3 2=2"},
         WeightBytes().Floats(nimbo_test::Wave(24, 2.0f)).str()},
    };
    struct Op {
        const char* name;
        std::string kind;  // the layer's type and its op word
    };
    const std::vector<Op> every_op = {
        {"add", "BinaryOp 0=0"},
        {"sub", "BinaryOp 0=1"},
        {"mul", "BinaryOp 0=2"},
        {"div", "BinaryOp 0=3"},
        {"max", "BinaryOp 0=4"},
        {"min", "BinaryOp 0=5"},
        {"eltwise product", "Eltwise 0=0"},
        {"eltwise sum", "Eltwise 0=1"},
        {"eltwise max", "Eltwise 0=2"},
    };
    for (const Operand& operand : operands) {
        for (const Op& op : every_op) {
            // Every op for the first operand, one order-sensitive op and an
            // Eltwise for the others: the layout, not the op, decides.
            const std::string op_name = op.name;
            if (&operand != &operands[1] && op_name != "sub" && op_name != "eltwise sum") {
                continue;
            }
            const std::string type = op.kind.substr(0, op.kind.find(' '));
            const std::string word = op.kind.substr(op.kind.find(' ') + 1);
            for (bool operand_first : {true, false}) {
                std::vector<std::string> lines = {"Input data 0 1 data 0=4 1=3 2=2", "AbsVal abs 1 1 data a"};
                lines.insert(lines.end(), operand.lines.begin(), operand.lines.end());
                lines.push_back(type + " op 2 1 " + (operand_first ? "b a" : "a b") + " out " + word);
                rows.push_back(NetRow(std::string("operand ") + operand.name +
                                          (operand_first ? " first, " : " second, ") + op.name + " with a 4-D blob",
                                      Net(lines), operand.weights));
            }
        }
    }
    // The operand read by another layer too: the packed device read a
    // (H, W) blob past its buffer as if it were packed as four dims.
    rows.push_back(NetRow(
        "operand (H, W) second, sub with a 4-D blob, and read by a ReLU",
        Net({"Input data 0 1 data 0=4 1=3 2=2", "AbsVal abs 1 1 data a", "Reduction r 1 1 a b 0=0 1=0 4=0 -23303=2,0,1",
             "ReLU re 1 1 b b2 0=0", "BinaryOp op 2 1 a b out 0=1"})));
    // The three values of a layer norm the own-format fuzzer found (its bytes
    // 0d 2f 00 00), a constant its scale and its bias: 47/24 plus (4, 1, -5)
    // / 384, of variance 14 / 147456. The packed device's E[x^2] - mean^2 in
    // float was 0.1% off it, and its outputs 7e-4 off the CPU device's.
    rows.push_back(OwnModelRow("layer norm of three close values", "data 2 1 3 0", "out",
                               {"LayerNorm op 3 1 data k k out 1 1e-5"},
                               {{"k", nimbo_test::FloatBuffer({-1.84375f, -0.9765625f, -0.5859375f}, {3})}})
                       .Input("data", {1.96875f, 1.9609375f, 1.9453125f})
                       .Gives("out", {1, 3}, {-3.718541f, -1.224813f, 0.158815f})
                       .DimsNotPacked("which this format cannot hold"));
    // An upsample to its input's plane is its input in every mode, NaNs
    // included: the CPU cubic weighed a NaN beside each sample by 0 and gave
    // NaN, where the packed device copied.
    std::vector<float> with_nans = nimbo_test::Wave(24, 2.0f);
    with_nans[1] = with_nans[6] = with_nans[17] = NAN;
    for (const char* mode : {"1", "2", "3"}) {
        for (const char* align : {"0", "1"}) {
            rows.push_back(OwnLayerRow(("upsample of mode " + std::string(mode) + ", align " + align +
                                        ", to its own plane over nans").c_str(),
                                       {1, 2, 3, 4}, "Upsample", std::string(mode) + " 1 1 " + align)
                               .Input("data", with_nans)
                               .Gives("out", {1, 2, 3, 4}, with_nans));
        }
    }
    return rows;
}

}  // namespace cross_device
}  // namespace krni
