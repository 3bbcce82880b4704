#include <string>
#include <utility>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

// Blobs of integer values through the layers that only move data: an int32
// network input (ids) flattened, then permuted. No precision converts ids, and
// the kinds that move float data move them, at precision 0 as at the row's.
std::vector<NetRow> DataTypeRows() {
    const std::string proto = nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 2 2 3", "out",
                                                         {"Flatten flat 1 1 data f 1", "Permute perm 1 1 f out 2 1 0"});
    std::vector<float> ids(12);
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<float>(i * 7 % 12) - 5.0f;
    }
    std::vector<NetRow> rows;
    for (Precision precision : {PRECISION_HIGH, PRECISION_NORMAL}) {
        NetRow row(std::string("int32 input through flatten into permute at precision ") +
                       std::to_string(static_cast<int>(precision)),
                   proto, nimbo_test::OwnModel(0));
        row.model_type = MODEL_TYPE_KRN;
        rows.push_back(row.Input("data", ids).Precise(precision));
    }
    // A model's own casts of float values to an integer type and back: every
    // device truncates to int32 alike; int8 has a kernel on the CPU device only
    // (kKnownGaps), which the others refuse when the instance is made.
    const std::vector<float> values = {-300.7f, -2.5f,  -0.4f,  0.0f,  0.6f, 1.5f,
                                       7.9f,    127.2f, 250.0f, -3.9f, 2.1f, 9.5f};
    for (const char* type : {"3", "2"}) {
        const std::string through = type[0] == '3' ? "int32" : "int8";
        NetRow row("float cast to " + through + " and back",
                   nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 2 2 0", "out",
                                              {std::string("Cast to 1 1 data i ") + type, "Cast back 1 1 i out 0"}),
                   nimbo_test::OwnModel(0));
        row.model_type = MODEL_TYPE_KRN;
        rows.push_back(row.Input("data", values));
    }
    // Int8 values of a cast go through the kinds that compute them as values,
    // and are refused by those that compute quantised int8 by its scales.
    const std::string to_int8 = "Cast to 1 1 data i 2";
    rows.push_back(
        OwnModelRow("float cast to int8, then ReLU", "data 4 1 3 2 2 0", "out", {to_int8, "ReLU zq7 1 1 i out"})
            .Input("data", values));
    const std::pair<const char*, const char*> refusing[] = {{"Sigmoid", "float or quantised int8"},
                                                            {"Abs", "float or quantised int8 or int32"}};
    for (const auto& kind : refusing) {
        rows.push_back(OwnModelRow(std::string("float cast to int8, then ") + kind.first, "data 4 1 3 2 2 0", "out",
                                   {to_int8, std::string(kind.first) + " zq7 1 1 i out"})
                           .Refused(KRNERR_PARAM_ERR, std::string("layer zq7 (") + kind.first + ") computes " +
                                                          kind.second + " data only: blob i holds int8"));
    }
    // Ids beyond what a half holds exactly: the Metal device moves int32
    // blobs through its host adapter, as the packed device moves them.
    rows.push_back(
        OwnModelRow("int32 ids beyond halves through flatten into permute", "data 4 1 3 2 2 3", "out",
                    {"Flatten flat 1 1 data f 1", "Permute perm 1 1 f out 2 1 0"})
            .Input("data", {100003, -70001, 2049, 65519, -2147483520.0f, 16777216, 4097, -4099, 1, 0, 123456, -98765}));

    // Int32 arithmetic the CPU device computes; the other devices have no
    // int32 kernel of these kinds and refuse them when made (kKnownGaps).
    const std::vector<float> ints = {-7, -3, -1, 0, 1, 2, 3, 5, 8, -2, 4, -5, 6, 7, -6};
    const std::vector<float> divisors = {1, 2, 3, -2, 5, 1, -3, 2, 4, 3, 1, 2, -1, 7, 2};
    rows.push_back(
        OwnModelRow("int32 arithmetic: Clip of [3, 5] to -1, 1", "data 2 3 5 3", "out", {"Clip zq7 1 1 data out -1 1"})
            .Input("data", ints));
    for (const char* kind : {"Neg", "Abs"}) {
        rows.push_back(OwnModelRow(std::string("int32 arithmetic: ") + kind, "data 2 3 5 3", "out",
                                   {std::string(kind) + " zq7 1 1 data out"})
                           .Input("data", ints));
    }
    for (const char* kind : {"Add", "Sub", "Mul", "Div"}) {
        rows.push_back(OwnModelRow(std::string("int32 arithmetic: ") + kind, "data 2 3 5 3 : y 2 3 5 3", "out",
                                   {std::string(kind) + " zq7 2 1 data y out"})
                           .Input("data", ints)
                           .Input("y", divisors));
    }
    // At the edges of int32 the arithmetic wraps modulo 2^32, as two's
    // complement does (Abs and Neg of the least value give it back), and a
    // quotient is defined everywhere: by 0 it is 0, the least value by -1
    // wraps to itself. Nothing computes through an overflow or a trap.
    const float least = -2147483648.0f;
    // The largest int32 a float holds: 2^31 - 128.
    const float most = 2147483520.0f;
    for (const char* kind : {"Abs", "Neg"}) {
        const bool abs = kind[0] == 'A';
        rows.push_back(OwnModelRow(std::string("int32 arithmetic: ") + kind + " at the edges of int32", "data 1 6 3",
                                   "out", {std::string(kind) + " zq7 1 1 data out"})
                           .Input("data", {least, -most, -1, 0, 5, most})
                           .Gives("out", {6}, {least, most, 1, 0, abs ? 5.0f : -5.0f, abs ? most : -most}));
    }
    // Int32 data held to fractional bounds takes the whole numbers within them.
    rows.push_back(OwnModelRow("int32 arithmetic: Clip of [4] to 0.5, 3.5", "data 1 4 3", "out",
                               {"Clip zq7 1 1 data out 0.5 3.5"})
                       .Input("data", {0, 2, 5, -5})
                       .Gives("out", {4}, {1, 2, 3, 1}));
    const struct {
        const char* kind;
        std::vector<float> data, y, out;
    } edges[] = {
        {"Add", {most, least, least, -5}, {256, least, -256, 5}, {-most, 0, 2147483392.0f, 0}},
        {"Sub", {most, least, least, -5}, {-256, least, 256, 5}, {-most, 0, 2147483392.0f, -10}},
        {"Mul", {65536, 65536, most, 3}, {65536, 32768, 2, 1073741824}, {0, least, -256, -1073741824}},
        {"Div", {7, least, least, -7}, {0, -1, 2, 2}, {0, least, -1073741824, -3}},
    };
    for (const auto& edge : edges) {
        rows.push_back(OwnModelRow(std::string("int32 arithmetic: ") + edge.kind + " at the edges of int32",
                                   "data 1 4 3 : y 1 4 3", "out", {std::string(edge.kind) + " zq7 2 1 data y out"})
                           .Input("data", edge.data)
                           .Input("y", edge.y)
                           .Gives("out", {4}, edge.out));
    }

    // Int32 reductions whose sum passes int32's range: a sum, a sum of
    // absolute values or of squares wraps as int32 arithmetic does; a mean, a
    // root or a log is taken of the exact sum and lies in range. Through a
    // wrapped sum (and saturated squares) they gave -357913941, 0, 0 and
    // -2147483640 for the mean, root, log and sum of squares.
    const float big = 1073741824.0f;
    const struct {
        const char* kind;
        std::vector<float> data;
        float out;
    } reduced[] = {
        // 3 * 2^30 / 3; sqrt(2^33) = 92681.9; log(3 * 2^30) = 21.89.
        {"ReduceMean", {big, big, big}, big},
        {"ReduceL2", {65536, 65536, 0}, 92681},
        {"ReduceLogSum", {big, big, big}, 21},
        // 2^32 + 9, 2^32 and 2^32 - 128, wrapped.
        {"ReduceSumSquare", {65536, 3, 0}, 9},
        {"ReduceSum", {most, most, 256}, 0},
        {"ReduceL1", {least, -most, 0}, -128},
    };
    for (const auto& r : reduced) {
        rows.push_back(OwnModelRow(std::string("int32 arithmetic: ") + r.kind + " of a sum past int32", "data 1 3 3",
                                   "out", {std::string(r.kind) + " zq7 1 1 data out 0"})
                           .Input("data", r.data)
                           .Gives("out", {}, {r.out}));
    }
    // Words shifted as unsigned to 2^31 - 1, which no float holds: the mean
    // of [2^31 - 1, 2^31 - 1, 2, 1, 2^31 - 1] is 1288490188.8, where the sum
    // wrapped to -2^31 gave -429496736.
    rows.push_back(OwnModelRow(kCpuOnly + "int32 ReduceMean of words near 2^31", "data 1 5 3", "out",
                               {"BitShift zq7 1 1 data s 0 1", "ReduceMean zq8 1 1 s out 0"})
                       .Input("data", {-2, -2, 4, 3, -1})
                       .Gives("out", {}, {1288490188.0f}));

    // Constant padding of int32 data fills the value as an int32, truncated:
    // its float bits filled -1082130432 for -1.5.
    rows.push_back(OwnModelRow("int32 PadV2 filled by value", "data 4 1 1 1 2 3", "out",
                               {"PadV2 zq7 1 1 data out 4 0 0 0 1 0 0 0 1 0 -1.5"})
                       .Input("data", {4, -3})
                       .Gives("out", {1, 1, 1, 4}, {-1, 4, -3, -1}));
    rows.push_back(OwnModelRow("int32 Pad filled by value", "data 4 1 1 1 2 3", "out",
                               {"Pad zq7 1 1 data out 0 0 0 0 1 1 0 0 0 2.7"})
                       .Input("data", {4, -3})
                       .Gives("out", {1, 1, 1, 4}, {2, 4, -3, 2}));

    // Int64 data through the kinds that only move it: the CPU device moves
    // whole elements and fills by value (moving 4-byte words, it made these
    // and failed every forward); the other devices compute no int64.
    const std::string longs = "data 4 1 1 1 3 5";
    const std::vector<float> long_values = {3e9f, -3, 5e9f};
    rows.push_back(OwnModelRow("int64 moves: Pad filled by value", longs, "out",
                               {"Pad zq7 1 1 data out 0 0 0 0 1 1 0 0 0 -6e9"})
                       .Input("data", long_values)
                       .Gives("out", {1, 1, 1, 5}, {-6e9f, 3e9f, -3, 5e9f, -6e9f}));
    rows.push_back(OwnModelRow("int64 moves: Pad repeating edges", longs, "out",
                               {"Pad zq7 1 1 data out 0 0 0 0 1 2 0 0 2"})
                       .Input("data", long_values)
                       .Gives("out", {1, 1, 1, 6}, {3e9f, 3e9f, -3, 5e9f, 5e9f, 5e9f}));
    rows.push_back(OwnModelRow("int64 moves: PadV2 filled by value", longs, "out",
                               {"PadV2 zq7 1 1 data out 4 0 0 0 1 0 0 0 1 0 -1.5"})
                       .Input("data", long_values)
                       .Gives("out", {1, 1, 1, 5}, {-1, 3e9f, -3, 5e9f, -1}));
    rows.push_back(OwnModelRow("int64 moves: SplitV", longs, "o1 o2", {"SplitV zq7 1 2 data o1 o2 3 2 1 2"})
                       .Input("data", long_values)
                       .Gives("o1", {1, 1, 1, 1}, {3e9f})
                       .Gives("o2", {1, 1, 1, 2}, {-3, 5e9f}));
    // An LSTM reads float (or stored half) weights and states only: one of
    // integers is refused when the instance is made, naming the layer and
    // the blob (the CPU device made it and failed every forward).
    rows.push_back(OwnNetRow("LSTM with its weights as network inputs, an int32 initial state",
                             {{"x", {3, 2, 3}},
                              {"w", {1, 16, 3}},
                              {"r", {1, 16, 4}},
                              {"b", {1, 32}},
                              {"h", {1, 2, 4}, DATA_TYPE_INT32},
                              {"c", {1, 2, 4}}},
                             "y", {"LSTMONNX layer 6 1 x w r b h c y 0 4 0"})
                       .Refused(KRNERR_PARAM_ERR,
                                "CPU LSTMONNX: layer layer reads blob h holding int32, which the CPU device does not"));

    // Data types no device computes a kind in: refused by the layer, naming
    // it, on every device.
    const std::string int32_data = "data 4 1 3 2 2 3";
    rows.push_back(
        OwnModelRow("int32 Sigmoid", int32_data, "out", {"Sigmoid zq7 1 1 data out"})
            .Refused(KRNERR_PARAM_ERR,
                     "layer zq7 (Sigmoid) computes float or quantised int8 data only: blob data holds int32"));
    for (const char* kind : {"Maximum", "Minimum"}) {
        rows.push_back(
            OwnModelRow(std::string("int32 ") + kind, int32_data + " : y 4 1 3 2 2 3", "out",
                        {std::string(kind) + " zq7 2 1 data y out"})
                .Refused(KRNERR_PARAM_ERR, std::string("layer zq7 (") + kind +
                                               ") computes float or quantised int8 data only: blob data holds int32"));
    }
    for (const char* kind : {"Add", "Concat"}) {
        rows.push_back(OwnModelRow(std::string(kind) + " of int32 and float", int32_data + " : y 4 1 3 2 2 0", "out",
                                   {std::string(kind) + " zq7 2 1 data y out"})
                           // y holds bfloat16 at low precision.
                           .Refused(KRNERR_PARAM_ERR, std::string("layer zq7 (") + kind +
                                                          ") computes its data in one type: blob data holds int32, "
                                                          "blob y holds"));
    }
    // A layer the constant folder computes is held to its kind's types as
    // any other: the int32 dims of a Shape are no float data.
    rows.push_back(OwnModelRow("folded Shape into a float function", "data 4 1 3 2 2 0", "out",
                               {"Shape s 1 1 data d", "Selu zq7 1 1 d out 2 3"})
                       .Refused(KRNERR_PARAM_ERR,
                                "layer zq7 (Selu) computes float or quantised int8 data only: blob d holds int32"));
    // A constant operand in the record is computed in float on every device:
    // int32 data would be added to its bits.
    rows.push_back(
        NetRow("Add of int32 data and a float constant",
               nimbo_test::OwnDescription("1 3 1 4206624772", int32_data, "out", {"Add zq7 1 1 data out 1"}),
               nimbo_test::OwnModel(1,
                                    [](Serializer& serializer) {
                                        nimbo_test::PutLayerHeader(serializer, "Add", "zq7");
                                        nimbo_test::PutFloatBuffer(serializer, {2.5f}, {1});
                                    }))
            .Refused(KRNERR_PARAM_ERR,
                     "layer zq7 (Add) computes its data in one type: blob data holds int32, its constant float"));
    rows.back().model_type = MODEL_TYPE_KRN;
    // Kinds only the CPU device has (the others refuse them for that,
    // kKnownGaps): truths of a comparison are an int8 output, read as values;
    // types no device computes the kind in are refused.
    const std::string float_data = "data 4 1 3 2 2 0";
    for (const char* types : {"0", "3"}) {
        rows.push_back(OwnModelRow(std::string("on the CPU device only: comparison of type ") + types + " as an output",
                                   std::string("data 4 1 3 2 2 ") + types + " : y 4 1 3 2 2 " + types, "out",
                                   {"Greater zq7 2 1 data y out"})
                           .Input("data", {-2, 0, 3, 1, 5, -1, 2, 2, 0, 7, -3, 4})
                           .Input("y", {1, 0, -3, 1, 2, 2, 2, 3, -1, 6, -3, 5}));
    }
    rows.push_back(OwnModelRow("on the CPU device only, type refused: And of floats", float_data + " : y 4 1 3 2 2 0",
                               "out", {"And zq7 2 1 data y out"})
                       .Refused(KRNERR_PARAM_ERR, "layer zq7 (And) computes int8 data only: blob data holds float"));
    rows.push_back(OwnModelRow("on the CPU device only, type refused: Not of floats", float_data, "out",
                               {"Not zq7 1 1 data out"})
                       .Refused(KRNERR_PARAM_ERR, "layer zq7 (Not) computes int8 data only: blob data holds float"));
    rows.push_back(OwnModelRow("on the CPU device only, type refused: BitShift of floats", float_data, "out",
                               {"BitShift zq7 1 1 data out 0 1"})
                       .Refused(KRNERR_PARAM_ERR,
                                "layer zq7 (BitShift) computes int32 or type 6 data only: blob data holds float"));
    rows.push_back(
        OwnModelRow("on the CPU device only, type refused: Histogram of floats", float_data, "out",
                    {"Histogram zq7 1 1 data out 4"})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (Histogram) computes int32 data only: blob data holds float"));
    // An int8 network input holds values, not quantised data: the condition
    // is fed by value, truncated toward zero and held to int8's range.
    rows.push_back(OwnModelRow("on the CPU device only: Where of an int8 condition fed in",
                               float_data + " : y 4 1 3 2 2 0 : c 4 1 3 2 2 2", "out", {"Where zq7 3 1 data y c out"})
                       .Input("data", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
                       .Input("y", {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12})
                       .Input("c", {0, 1, -2, 3, 0, 0.5f, 1, 0, -1, 0, 2, 300})
                       .Gives("out", {1, 3, 2, 2}, {-1, 2, 3, 4, -5, -6, 7, -8, 9, -10, 11, 12}));
    rows.push_back(OwnModelRow("on the CPU device only, type refused: Where of an int32 condition",
                               float_data + " : y 4 1 3 2 2 0 : c 4 1 3 2 2 3", "out", {"Where zq7 3 1 data y c out"})
                       .Refused(KRNERR_PARAM_ERR, "layer zq7 (Where) reads an int8 condition: blob c holds int32"));
    rows.push_back(OwnModelRow("on the CPU device only, type refused: OneHot of float indices", "ix 1 4 0", "out",
                               {"OneHot zq7 3 1 ix depth v out -1 3 0 1"},
                               {{"depth", nimbo_test::Int32Buffer({3}, {1})}, {"v", nimbo_test::FloatBuffer({0, 1}, {2})}})
                       .Refused(KRNERR_PARAM_ERR, "layer zq7 (OneHot) reads int32 indices: blob ix holds float"));
    // A type the packed device states it does not compute, written by a
    // layer whose kernel moves elements of any width (the table is stored, not
    // an input its acceleration is asked about): the device refuses the layer
    // when the instance is made (kKnownGaps), naming it and the blob.
    rows.push_back(OwnModelRow("int64 table gathered at indices fed in", "idx 1 2 3", "out",
                               {"Gather zq7 1 1 idx out 0 1 0"}, {}, 1,
                               [](Serializer& s) {
                                   nimbo_test::PutLayerHeader(s, "Gather", "zq7");
                                   s.PutInt(1);
                                   s.PutRaw(nimbo_test::BufferOf(DATA_TYPE_INT64, {5, -7, 9}, {3}));
                                   s.PutInt(0);
                               })
                       .Input("idx", {2, 0})
                       .Gives("out", {2}, {9, 5}));
    return rows;
}

}  // namespace cross_device
}  // namespace krni
