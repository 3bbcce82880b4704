#include <map>
#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

// Own-format models the own-format sweep (nimbo_own_sweep) found made on some
// device and then failing, or computed otherwise than on the CPU device.
std::vector<NetRow> OwnSweepRows() {
    // A binary layer's stored constant is one operand and its input the
    // other: with a second input blob besides, the CPU device left that input
    // out and the packed device read it in the constant's place.
    const auto stored = [](Serializer& s) {
        nimbo_test::PutLayerHeader(s, "Sub", "op");
        nimbo_test::PutFloatBuffer(s, {0.5f, -1.0f, 2.0f}, {});
    };
    // A constant stored as halves holds float values: read as half, it met
    // float operands the CPU device's binary, matrix and concatenation
    // accelerations refused at every forward.
    const std::map<std::string, RawBuffer> halves = {
        {"h", nimbo_test::HalfBuffer({0.5f, -1.25f, 2.0f, 0.75f}, {4, 1})},
        {"f", nimbo_test::FloatBuffer({1.5f, -0.5f, 0.25f, 3.0f}, {4, 1})},
    };
    // A comparison's record may hold its second operand, as the other
    // binary layers' does: the output takes both operands' dims, where it
    // took the input's alone and the CPU device refused the forward.
    const auto compared = [](Serializer& s) {
        nimbo_test::PutLayerHeader(s, "Greater", "op");
        nimbo_test::PutFloatBuffer(s, {0.5f, -1.0f, 2.0f, 0.0f, 1.5f, -0.25f}, {3, 2});
    };
    // Stored indices are known before the forward: ones outside the axis
    // are refused when the instance is made or reshaped, where they failed
    // every forward at those dims. A negative one counts from the end, which
    // the packed device refused.
    const auto gathered = [](Serializer& s) {
        nimbo_test::PutLayerHeader(s, "Gather", "op");
        s.PutInt(0);
        s.PutInt(1);
        s.PutRaw(nimbo_test::Int32Buffer({2, 0, -1}, {3}));
    };
    // The record of a ConstantOfShape of value 1.
    const auto folded = [](const std::string& name) {
        return [name](Serializer& s) {
            nimbo_test::PutLayerHeader(s, "ConstantOfShape", name);
            nimbo_test::PutFloatBuffer(s, {1.0f}, {1});
        };
    };
    const std::string kUnpacked = "which this format cannot hold";
    // 1 .. 12 of [1, 2, 2, 3], each row of three twice.
    const std::vector<float> kRepeated = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 7, 8, 9, 7, 8, 9, 10, 11, 12, 10, 11, 12};
    std::vector<NetRow> rows = {
        OwnModelRow("add of a half constant", "data 4 1 3 4 1 0", "out", {"Add op 2 1 data h out -1"}, halves)
            .DimsNotPacked(kUnpacked),
        OwnModelRow("matrix product by a half constant", "data 4 1 3 2 4 0", "out", {"MatMul op 2 1 data h out -1"},
                    halves)
            .DimsNotPacked(kUnpacked),
        OwnModelRow("concatenation of a half and a float constant", "data 2 4 1 0", "out",
                    {"Concat op 3 1 data h f out 0"}, halves)
            .DimsNotPacked(kUnpacked),
        // Outputs sized by values: a NonZero of a network input has its
        // output memory only in the folding run, and a DetectionOutput or
        // NonMaxSuppression forward keeps fewer rows than a reader was planned
        // for.
        OwnNetRow(kCpuOnly + "NonZero of a network input", {{"data", {1, 4, 3}}}, "out", {"NonZero op 1 1 data out"})
            .Refused(KRNERR_PARAM_ERR,
                     "layer op (NonZero) takes its output dims from the values of blob data, which "
                     "change with every forward: no device computes that"),
        OwnNetRow(kCpuOnly + "NonMaxSuppression read by another layer", {{"boxes", {1, 2, 4}}, {"scores", {1, 1, 2}}},
                  "out", {"NonMaxSuppression nms 2 1 boxes scores kept 1 2 1 0.3", "Abs op 1 1 kept out"})
            .Refused(KRNERR_PARAM_ERR,
                     "layer op (Abs) reads blob kept, whose dims layer nms (NonMaxSuppression) sets "
                     "from its values at every forward: no device computes that"),
        // Without a values input a one-hot is int32, the record's values
        // truncated.
        OwnNetRow(kCpuOnly + "OneHot without a values input", {{"data", {2, 3}, DATA_TYPE_INT32}}, "out",
                  {"OneHot op 1 1 data out -1 4 0.5 6.75"}),
        OwnModelRow("binary layer of a stored constant and two inputs", "data 4 1 3 2 2 0 : y 4 1 3 2 2 0", "out",
                    {"Sub op 2 1 data y out 1"}, {}, 1, stored)
            .Refused(KRNERR_PARAM_ERR,
                     "MultidirBroadcastLayer op: a binary layer with a stored constant reads one input, not 2"),
        OwnModelRow(kCpuOnly + "comparison with a stored constant of more dims than its input", "data 1 2 0", "out",
                    {"Greater op 1 1 data out 1"}, {}, 1, compared)
            .DimsNotPacked(kUnpacked),
        // The Metal broadcast record holds five dims: a sixth failed the
        // kernel at every forward.
        OwnNetRow("add of six dims", {{"data", {2, 1, 2, 1, 2, 3}}, {"other", {3}}}, "out",
                  {"Add op 2 1 data other out -1"}),
        // Float indices stored as a constant were loaded as float and
        // refused at every forward.
        OwnModelRow("gather at float constant indices", "data 3 1 5 3 0", "out", {"Gather op 2 1 data idx out 1 0 0"},
                    {{"idx", nimbo_test::FloatBuffer({0.0f}, {1})}})
            .Refused(KRNERR_PARAM_ERR,
                     "GatherLayer op: the indices, constant idx, are of type float, not whole numbers"),
        // A layer norm of one dim normalises it as one sample.
        OwnModelRow("layer norm of one dim", "data 1 5 0", "out", {"LayerNorm op 3 1 data scale bias out 1 1e-5"},
                    {{"scale", nimbo_test::FloatBuffer({0.5f, -1.0f, 1.5f, 2.0f, 0.25f}, {5})},
                     {"bias", nimbo_test::FloatBuffer({1.0f, 0.0f, -0.5f, 0.75f, 2.0f}, {5})}})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("gather at stored indices, reshaped to an axis they leave", "data 2 3 3 0", "out",
                    {"Gather op 1 1 data out 1 0 1"}, {}, 1, gathered)
            .Then(DataDims({3, 2}), KRNERR_PARAM_ERR)
            .DimsNotPacked(kUnpacked),
        OwnModelRow("gather at stored indices outside the axis", "data 2 3 2 0", "out",
                    {"Gather op 1 1 data out 1 0 1"}, {}, 1, gathered)
            .Refused(KRNERR_PARAM_ERR, "GatherLayer op: stored index 2 lies outside an axis of extent 2"),
        OwnModelRow(kCpuOnly + "gather of index tuples from a constant, reshaped to data they leave", "data 1 4 0",
                    "out", {"GatherND op 2 1 data idx out 0"}, {{"idx", nimbo_test::Int32Buffer({3, 2, 0}, {3, 1})}})
            .Then(DataDims({3}), KRNERR_PARAM_ERR)
            .DimsNotPacked(kUnpacked),
        // Metal pooled adaptive windows with the record's fixed kernel.
        OwnNetRow("adaptive average pooling", {{"data", {1, 5, 5, 2}}}, "out",
                  {"Pooling op 1 1 data out 1 2 3 1 1 2 0 -1 -1 0 1 1 2 3"}),
        // The constant folder's layers read records that the instance's own
        // graph passes then replaced (a concatenation of one input becomes a
        // copy): its reshape read a freed record.
        OwnNetRow("shape of the input concatenated alone, reshaped", {{"data", {1, 4}}}, "out",
                  {"Shape l0 1 1 data s", "Concat l1 1 1 s out -1"})
            .Then(DataDims({1, 3})),
        // Constants the folder pads to 2^31 - 1 values: the bound of planned
        // memory holds for the folding run's too, which allocated 8 GB and
        // padded them one by one.
        OwnModelRow("pad of a folded constant past the memory bound", "data 1 1 0", "out",
                    {"ConstantOfShape l0 1 1 k0 s", "PadV2 l1 1 1 s out 1 2147483647 -1 0 -1"},
                    {{"k0", nimbo_test::Int32Buffer({1}, {1})}}, 1, folded("l0"))
            .Refused(KRNERR_INST_ERR, "layer l1 (PadV2): blob memory size overflow"),
        // A pad whose output's elements fit the int range but whose bytes do
        // not: the memory plan's bound names the layer, where it named none.
        OwnNetRow("pad of the input past the memory bound", {{"data", {1, 1, 1, 2}}}, "out",
                  {"PadV2 l0 1 1 data out 4 0 0 0 0 0 0 0 1000000000 0 -1e30"})
            .Refused(KRNERR_INST_ERR, "layer l0 (PadV2): blob memory size overflow"),
        // A SELU of alpha 0 is +0 below 0 on every device, as the CPU device
        // orders it.
        OwnNetRow("selu of alpha 0 below 0", {{"data", {1, 3, 1, 1}}}, "out", {"Selu op 1 1 data out 0 0.1"})
            .Input("data", {-1.5f, 0.5f, -0.25f})
            .SignedZeros(),
        // The packed slice read the second dim of a scalar (a reduction's
        // output without its axis).
        OwnNetRow("strided slice of a scalar", {{"data", {4}}}, "out",
                  {"ReduceL1 r 1 1 data s 0 -1", "StridedSliceV2 op 1 1 s out 1 1 1 2 1 -1 1 -2"}),
        // Beside a layer the constant folder computes, a kind whose dims come
        // from values that change with every forward: the folder's run read
        // them where it holds no memory for them. Each is then refused by its
        // layer, naming it.
        OwnModelRow("reshape to a shape fed in, beside a folded layer", "data 2 2 3 0 : shape 1 2 3",
                    "out out2", {"Reshape op 2 1 data shape out 0 0 0", "ConstantOfShape op2 1 1 k out2"},
                    {{"k", nimbo_test::Int32Buffer({1, 5}, {2})}}, 1, folded("op2"))
            .Refused(KRNERR_PARAM_ERR, "layer op (Reshape) reads the values of blob shape when the instance is made"),
        OwnModelRow(kCpuOnly + "NonZero of a network input, beside a folded layer", "data 2 1 5 3", "out0 out",
                    {"NonZero nz 1 1 data out0", "ConstantOfShape op 1 1 k out"},
                    {{"k", nimbo_test::Int32Buffer({1, 5}, {2})}}, 1, folded("op"))
            .Refused(KRNERR_PARAM_ERR, "layer nz (NonZero) takes its output dims from the values of blob data"),
        // Repeats, k, pads, bounds and sizes fed in with every forward: the
        // record kept its own, and the CPU device tiled or kept by those.
        OwnNetRow("tile by repeats fed in", {{"data", {2, 3}}, {"reps", {2}, DATA_TYPE_INT32}}, "out",
                  {"Tile op 2 1 data reps out"})
            .Input("reps", {2, 1})
            .Refused(KRNERR_PARAM_ERR, "layer op (Tile) reads the values of blob reps"),
        OwnNetRow(kCpuOnly + "top k of a k fed in", {{"data", {2, 3}}, {"k", {1}, DATA_TYPE_INT32}}, "out out2",
                  {"TopK op 2 2 data k out out2 1 1 1 1"})
            .Input("k", {2})
            .Refused(KRNERR_PARAM_ERR, "layer op (TopK) reads the values of blob k when the instance is made"),
        OwnModelRow(kCpuOnly + "one-hot of values fed in", "data 2 2 3 3 : values 1 2 0", "out",
                    {"OneHot op 3 1 data depth values out -1 4 0 1"},
                    {{"depth", nimbo_test::Int32Buffer({3}, {1})}})
            .Refused(KRNERR_PARAM_ERR, "layer op (OneHot) reads the values of blob values when the instance is made"),
        OwnModelRow("binary layer of a stored constant and one input", "data 4 1 3 2 2 0", "out",
                    {"Sub op 1 1 data out 1"}, {}, 1, stored),
        // A Range of no element joined to an input: the packed concatenation
        // copied its run of no element from a blob of no memory.
        OwnModelRow("concatenation of an empty range and an input", "data 1 2 0", "out",
                    {"Range r 3 1 start limit delta e", "Concat op 3 1 e data k out -1"},
                    {{"start", nimbo_test::FloatBuffer({-2.0f}, {1})},
                     {"limit", nimbo_test::FloatBuffer({-3.0f}, {1})},
                     {"delta", nimbo_test::FloatBuffer({2.0f}, {1})},
                     {"k", nimbo_test::FloatBuffer({-0.25f}, {1})}})
            .Input("data", {1.0f, 0.5f})
            .Gives("out", {3}, {1.0f, 0.5f, -0.25f})
            .DimsNotPacked(kUnpacked),
        // Same and valid 1-D pooling put ceil(total / stride) of the padding
        // in front, where half of it once went: kernel 5, stride 1 (total 4:
        // all in front, each window ends at its own element); kernel 7,
        // stride 2 (total 5: 3 in front, windows [0,4) [0,6) [1,8) [3,8));
        // valid, kernel 1, stride 4 (total -3: 0 in front, not -1).
        OwnLayerRow((kCpuOnly + "1-D max pooling SAME kernel 5, the total in front").c_str(), {1, 1, 8}, "Pooling1D",
                    "0 5 1 0 -1 -1 0 0")
            .Input("data", {-0.876f, -0.207f, -0.712f, 0.452f, 0.855f, 0.1f, 0.587f, -0.3f})
            .Gives("out", {1, 1, 8}, {-0.876f, -0.207f, -0.207f, 0.452f, 0.855f, 0.855f, 0.855f, 0.855f}),
        OwnLayerRow((kCpuOnly + "1-D average pooling SAME kernel 7 stride 2").c_str(), {1, 1, 8}, "Pooling1D",
                    "1 7 2 0 -1 -1 0 0")
            .Input("data", {1, 2, 3, 4, 5, 6, 7, 8})
            .Gives("out", {1, 1, 4}, {2.5f, 3.5f, 5.0f, 6.0f}),
        OwnLayerRow((kCpuOnly + "1-D max pooling VALID kernel 1 stride 4").c_str(), {1, 1, 8}, "Pooling1D",
                    "0 1 4 0 -1 -1 1 0")
            .Input("data", {1, 2, 3, 4, 5, 6, 7, 8})
            .Gives("out", {1, 1, 2}, {1, 5}),
        // The output holds the batch, the channels and the pooled axis: a
        // fourth and fifth dim were dropped, giving [2, 2, 1] of [2, 2, 1, 2, 2].
        OwnLayerRow((kCpuOnly + "1-D pooling of an input of five dims").c_str(), {2, 2, 1, 2, 2}, "Pooling1D",
                    "0 0 2 0 -1 0 0")
            .Refused(KRNERR_PARAM_ERR,
                     "Pooling1DLayer layer: the input has more dims than the batch, the channels and the axes it pools"),
        OwnLayerRow("2-D pooling of an input of five dims", {1, 2, 3, 3, 2}, "Pooling", "0 2 2 2 2 0 0 -1 -1 0 0")
            .Refused(KRNERR_PARAM_ERR,
                     "PoolingLayer layer: the input has more dims than the batch, the channels and the axes it pools"),
        // A repeat is a factor of its extent: of an extent of 0 a repeat of -1
        // leaves 0, and the output holds no element; of any other extent the
        // output's extent is negative, refused when the instance is made or
        // reshaped. A constant of no byte keeps no dims: it is [0] (the
        // reference refused every repeat below 0).
        OwnModelRow("repeat of -1 of a constant of no element", "", "l0_o0", {"Repeat l0 1 1 data l0_o0 1 2 1 -1"},
                    {{"data", nimbo_test::Int32Buffer({}, {0, 3, 2, 4})}})
            .Gives("l0_o0", {1, 2, 1, 0}),
        OwnModelRow("repeat of -1 of a constant of two values", "", "out", {"Repeat l0 1 1 data out 1 -1"},
                    {{"data", nimbo_test::Int32Buffer({1, 2}, {2})}})
            .Refused(KRNERR_LAYER_ERR, "layer l0 (Repeat): layer output dims is invalid"),
        OwnNetRow("repeat of -1 of an input's axis of no element", {{"data", {1, 2, 0, 3}}}, "out",
                  {"Repeat l0 1 1 data out 1 1 -1 2"})
            .Gives("out", {1, 2, 0, 6})
            .Then(DataDims({1, 2, 2, 3}), KRNERR_LAYER_ERR)
            .Gives("out", {1, 2, 0, 6}),
        // The Metal device divided each output extent by the input's and
        // refused an extent of 0; the output of none runs no kernel.
        OwnNetRow("repeat of an input reshaped to an axis of no element and back", {{"data", {1, 2, 2, 3}}}, "out",
                  {"Repeat l0 1 1 data out 1 1 1 2"})
            .Input("data", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
            .Gives("out", {1, 2, 2, 6}, kRepeated)
            .Then(DataDims({1, 2, 0, 3}))
            .Gives("out", {1, 2, 0, 6})
            .Then(DataDims({1, 2, 2, 3}))
            .Gives("out", {1, 2, 2, 6}, kRepeated),
    };
    // A reduction of one value takes the kind's rule, whether the value has
    // no dims (a maximum over every axis; the packed device gave it back
    // unchanged) or one dim of one.
    struct OneValue {
        const char* kind;
        float value;
        float result;
    };
    const OneValue one_values[] = {
        {"ReduceSumSquare", -0.703125f, 0.494384765625f},
        {"ReduceL1", -0.703125f, 0.703125f},
        {"ReduceL2", -0.703125f, 0.703125f},
        {"ReduceLogSum", 2.0f, 0.6931472f},
    };
    for (const OneValue& one : one_values) {
        const std::string reduce = std::string(one.kind) + " r 1 1 ";
        rows.push_back(OwnNetRow(std::string(one.kind) + " of a value of no dims", {{"data", {2}}}, "out",
                                 {"ReduceMax m 1 1 data s 0", reduce + "s out 0"})
                           .Input("data", {one.value, one.value - 0.40625f})
                           .Gives("out", {}, {one.result}));
        rows.push_back(OwnNetRow(std::string(one.kind) + " of one element", {{"data", {1}}}, "out",
                                 {reduce + "data out 0"})
                           .Input("data", {one.value})
                           .Gives("out", {}, {one.result}));
    }
    return rows;
}

}  // namespace cross_device
}  // namespace krni
