#include <functional>
#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

namespace {

const char kUnpacked[] = "which this format cannot hold";

// The weight record of a Scatter or ScatterND named zq7 that stores its
// indices.
std::function<void(Serializer&)> StoredIndices(const char* kind, const RawBuffer& indices) {
    return [=](Serializer& s) {
        nimbo_test::PutLayerHeader(s, kind, "zq7");
        s.PutBool(true);
        s.PutRaw(indices);
        s.PutBool(false);
    };
}

// The weight record of a Gather named zq7 that stores its data or its
// indices.
std::function<void(Serializer&)> GatherRecord(const RawBuffer* data, const RawBuffer* indices) {
    return [=](Serializer& s) {
        nimbo_test::PutLayerHeader(s, "Gather", "zq7");
        for (const RawBuffer* buffer : {data, indices}) {
            s.PutInt(buffer ? 1 : 0);
            if (buffer) {
                s.PutRaw(*buffer);
            }
        }
    };
}

// The weight record of a binary layer or comparison named zq7 that stores
// its constant operand.
std::function<void(Serializer&)> StoredConstant(const char* kind, const RawBuffer& constant) {
    return [=](Serializer& s) {
        nimbo_test::PutLayerHeader(s, kind, "zq7");
        s.PutRaw(constant);
    };
}

// The weight record of a per-channel kind named zq7 of one weight list
// (BiasAdd, or PReLU after its name string).
std::function<void(Serializer&)> ChannelWeights(const char* kind, const RawBuffer& weights) {
    return [=](Serializer& s) {
        nimbo_test::PutLayerHeader(s, kind, "zq7");
        if (std::string(kind) == "PReLU") {
            s.PutString("zq7");
        }
        s.PutRaw(weights);
    };
}

std::vector<float> Counting(size_t count, float first) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = first + static_cast<float>(i);
    }
    return values;
}

}  // namespace

std::vector<NetRow> RecordOperandRows() {
    const RawBuffer gathered = nimbo_test::FloatBuffer(Counting(8, 0.0f), {4, 2});
    const RawBuffer float_indices = nimbo_test::FloatBuffer({1.0f, 0.0f}, {2});
    // Data [1, 3, 4, 3] of -2.5 .. 33.5, gathered twice at 0 along axis 1:
    // its first plane, -2.5 .. 8.5, twice.
    const RawBuffer stored_data = nimbo_test::FloatBuffer(Counting(36, -2.5f), {1, 3, 4, 3});
    const std::vector<float> first_plane = Counting(12, -2.5f);
    std::vector<float> twice_first_plane = first_plane;
    twice_first_plane.insert(twice_first_plane.end(), first_plane.begin(), first_plane.end());
    const RawBuffer stored_rows = nimbo_test::FloatBuffer({1.921875f, -1.5f, 0.25f, 3.0f, -7.5f, 2.125f}, {3, 2});
    const RawBuffer bfloat16_table = nimbo_test::BufferOf(DATA_TYPE_BFP16, {1.5f, -0.25f, 2.0f}, {3});
    const RawBuffer half_table = nimbo_test::HalfBuffer({1.5f, -0.25f, 2.0f}, {3});
    const RawBuffer rows_2_and_0 = nimbo_test::Int32Buffer({2, 0}, {2});
    const auto weight = [](const char* name) {
        return [=](Serializer& s) {
            nimbo_test::PutLayerHeader(s, "MatMul", name);
            s.PutRaw(nimbo_test::FloatBuffer({0.5f, -1.0f, 2.0f, 0.25f, 1.5f, -0.75f}, {3, 2}));
        };
    };
    return {
        // With its indices stored, a scatter's input 1 holds the updates:
        // data, as input 0 is, where it was read as the indices and refused.
        OwnModelRow(kCpuOnly + "ScatterND at stored indices", "data 2 4 3 0 : upd 2 2 3 0", "out",
                    {"ScatterND zq7 2 1 data upd out"}, {}, 1,
                    StoredIndices("ScatterND", nimbo_test::Int32Buffer({1, 3}, {2, 1})))
            .Input("data", Counting(12, 0.0f))
            .Input("upd", Counting(6, 100.0f))
            .Gives("out", {4, 3}, {0, 1, 2, 100, 101, 102, 6, 7, 8, 103, 104, 105})
            .DimsNotPacked(kUnpacked),
        OwnModelRow(kCpuOnly + "Scatter at stored indices", "data 2 3 3 0 : upd 2 2 3 0", "out",
                    {"Scatter zq7 2 1 data upd out 0"}, {}, 1,
                    StoredIndices("Scatter", nimbo_test::Int32Buffer({1, 1, 1, 0, 2, 0}, {2, 3})))
            .Input("data", Counting(9, 0.0f))
            .Input("upd", Counting(6, 100.0f))
            .Gives("out", {3, 3}, {103, 1, 105, 100, 101, 102, 6, 104, 8})
            .DimsNotPacked(kUnpacked),
        // Gather's data stored, its one input the indices.
        OwnModelRow("gather of stored data at indices fed in", "ix 1 2 3", "out", {"Gather zq7 1 1 ix out 0 1 0"}, {},
                    1, GatherRecord(&gathered, nullptr))
            .Input("ix", {3, 1})
            .Gives("out", {2, 2}, {6, 7, 2, 3})
            .DimsNotPacked(kUnpacked),
        // A Gather of stored data gives the stored type, whatever input 0
        // holds, which it does not read: the floats were copied at the width
        // of a comparison's int8 truths (0 where -2.5 is due) or read as
        // int32 bits (1.07e9 for 1.921875).
        OwnModelRow(kCpuOnly + "gather of stored data beside a comparison it does not read",
                    "data 2 2 3 0 : in1 2 2 3 0 : k0 1 2 3", "out",
                    {"Less l0 2 1 data in1 l0_o0", "Gather zq7 2 1 l0_o0 k0 out 1 1 0"}, {}, 1,
                    GatherRecord(&stored_data, nullptr))
            .Input("data", Counting(6, 0.0f))
            .Input("in1", Counting(6, 1.0f))
            .Input("k0", {0, 0})
            .Gives("out", {1, 2, 4, 3}, twice_first_plane)
            .DimsNotPacked(kUnpacked),
        OwnModelRow("gather of stored float data beside an int32 input it does not read", "data 2 2 3 3 : k0 1 2 3",
                    "out", {"Gather zq7 2 1 data k0 out 0 1 0"}, {}, 1, GatherRecord(&stored_rows, nullptr))
            .Input("data", {1, 2, 3, 4, 5, 6})
            .Input("k0", {2, 0})
            .Gives("out", {2, 2}, {-7.5f, 2.125f, 1.921875f, -1.5f})
            .DimsNotPacked(kUnpacked),
        // A stored table of halves or bfloat16 is gathered by value in the
        // type the precision gives float blobs, and the layers after it
        // compute at that precision: float on the CPU device and on the
        // packed device at float precision. The CPU device made these and
        // failed every forward, or gave an output only a test mat read; the
        // packed device computed a bfloat16 Sigmoid at float precision
        // (0.8789 and 0.8164).
        OwnModelRow("gather of stored bfloat16 data, then an add of it to itself", "k0 1 2 3", "out",
                    {"Gather zq7 1 1 k0 g 0 1 0", "Add a 2 1 g g out -1"}, {}, 1,
                    GatherRecord(&bfloat16_table, nullptr))
            .Input("k0", {1, 0})
            .Gives("out", {2}, {-0.5f, 3.0f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("gather of stored bfloat16 data, then a negation", "k0 1 2 3", "out",
                    {"Gather zq7 1 1 k0 g 0 1 0", "Neg n 1 1 g out"}, {}, 1, GatherRecord(&bfloat16_table, nullptr))
            .Input("k0", {1, 0})
            .Gives("out", {2}, {0.25f, -1.5f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("gather of stored bfloat16 data as the output", "k0 1 2 3", "out",
                    {"Gather zq7 1 1 k0 out 0 1 0"}, {}, 1, GatherRecord(&bfloat16_table, nullptr))
            .Input("k0", {1, 0})
            .Gives("out", {2}, {-0.25f, 1.5f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("gather of stored bfloat16 data, then a sigmoid", "k0 1 2 3", "out",
                    {"Gather zq7 1 1 k0 g 0 1 0", "Sigmoid s 1 1 g out"}, {}, 1,
                    GatherRecord(&bfloat16_table, nullptr))
            .Input("k0", {2, 0})
            .Gives("out", {2}, {0.880797078f, 0.817574476f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("gather of stored half data, then a sigmoid", "k0 1 2 3", "out",
                    {"Gather zq7 1 1 k0 g 0 1 0", "Sigmoid s 1 1 g out"}, {}, 1, GatherRecord(&half_table, nullptr))
            .Input("k0", {2, 0})
            .Gives("out", {2}, {0.880797078f, 0.817574476f})
            .DimsNotPacked(kUnpacked),
        // An int8 network input is filled from float planes by value on the
        // CPU device; a device whose converter fills no int8 refuses it when
        // the instance is made, naming the input (the Metal device made it,
        // and every host mat then failed).
        OwnModelRow("gather of an int8 input at stored indices", "data 2 3 2 2", "out",
                    {"Gather zq7 1 1 data out 0 0 1"}, {}, 1,
                    GatherRecord(nullptr, &rows_2_and_0))
            .Input("data", {1, -2, 3, -4, 5, -6})
            .Gives("out", {2, 2}, {5, -6, 1, -2})
            .DimsNotPacked(kUnpacked),
        // A per-channel weight list of halves is read by value when the
        // instance is made, where BiasAdd counted its halves as floats and
        // failed every forward; a type no device reads is refused then,
        // naming the layer, for every per-channel kind.
        OwnModelRow(kCpuOnly + "BiasAdd of a stored half bias", "data 3 1 3 2 0", "out", {"BiasAdd zq7 1 1 data out"},
                    {}, 1, ChannelWeights("BiasAdd", nimbo_test::HalfBuffer({0.5f, -1.25f, 2.0f}, {3})))
            .Input("data", Counting(6, 0.0f))
            .Gives("out", {1, 3, 2}, {0.5f, 1.5f, 0.75f, 1.75f, 6.0f, 7.0f}),
        OwnModelRow(kCpuOnly + "type refused: BiasAdd of a stored int8 bias", "data 3 1 3 2 0", "out",
                    {"BiasAdd zq7 1 1 data out"}, {}, 1,
                    ChannelWeights("BiasAdd", nimbo_test::BufferOf(DATA_TYPE_INT8, {1, -1, 2}, {3})))
            .Refused(KRNERR_PARAM_ERR, "BiasAddLayer zq7: the bias holds int8 values, which no device reads"),
        OwnModelRow("PReLU of stored int32 slopes", "data 3 1 3 2 0", "out", {"PReLU zq7 1 1 data out 0 0"}, {}, 1,
                    ChannelWeights("PReLU", nimbo_test::Int32Buffer({1, 2, 3}, {3})))
            .Refused(KRNERR_PARAM_ERR, "PReluLayer zq7: the slope holds int32 values, which no device reads"),
        // Stored indices of another type were read as int32 bits: made, then
        // refused at every forward.
        OwnModelRow("gather at stored float indices", "data 2 4 3 0", "out", {"Gather zq7 1 1 data out 0 0 1"}, {}, 1,
                    GatherRecord(nullptr, &float_indices))
            .Refused(KRNERR_PARAM_ERR, "GatherLayer zq7: the stored indices of dims [2] are of type float, not int32"),
        // Gather declares its index input int32: one a float layer writes
        // was read as int32 bits, and the writer's own forward refused.
        OwnNetRow("gather at indices a float layer writes", {{"data", {4, 3}}, {"f", {2}}}, "out",
                  {"Floor zq5 1 1 f i", "Gather zq7 2 1 data i out 0 0 0"})
            .Input("f", {1.5f, 3.2f})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (Gather) reads blob i"),
        // A comparison reads its stored constant in float, as the other
        // binary layers do: int32 data was compared with the constant's bits.
        OwnModelRow(kCpuOnly + "type refused: comparison of int32 data with a stored float constant", "data 2 2 3 3",
                    "out", {"Greater zq7 1 1 data out 1"}, {}, 1,
                    [](Serializer& s) {
                        nimbo_test::PutLayerHeader(s, "Greater", "zq7");
                        nimbo_test::PutFloatBuffer(s, {2.5f}, {1});
                    })
            .Refused(KRNERR_PARAM_ERR,
                     "layer zq7 (Greater) computes its data in one type: blob data holds int32, its constant float"),
        // A stored operand takes the type its buffer holds: an int32 constant
        // beside int32 data is compared as int32, where it was declared float
        // and the model refused with types it does not hold.
        OwnModelRow(kCpuOnly + "Greater of int32 data and a stored int32 constant", "data 1 6 3", "out",
                    {"Greater zq7 1 1 data out 1"}, {}, 1, StoredConstant("Greater", nimbo_test::Int32Buffer({2}, {1})))
            .Input("data", {3, 0, -2, 5, 1, 4})
            .Gives("out", {6}, {1, 0, 0, 1, 0, 1})
            .DimsNotPacked(kUnpacked),
        OwnModelRow(kCpuOnly + "Less of a stored int32 constant and int32 data", "data 2 2 3 3", "out",
                    {"Less zq7 1 1 data out 0"}, {}, 1,
                    StoredConstant("Less", nimbo_test::Int32Buffer({0, 1, -1}, {3})))
            .Input("data", {1, 1, 1, -2, -2, -2})
            .Gives("out", {2, 3}, {1, 0, 1, 0, 0, 0})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("int32 arithmetic: Sub of int32 data and a stored int32 constant", "data 2 2 3 3", "out",
                    {"Sub zq7 1 1 data out 1"}, {}, 1, StoredConstant("Sub", nimbo_test::Int32Buffer({2, 1, 3}, {3})))
            .Input("data", {7, 7, 7, -1, 0, 1})
            .Gives("out", {2, 3}, {5, 6, 4, -3, -1, -2})
            .DimsNotPacked(kUnpacked),
        // An int32 constant beside float data is read by value, where every
        // device read its bits as floats (0x0: 1 as 1.4e-45) or refused it
        // without naming the layer.
        OwnModelRow("Add of float data and a stored int32 constant", "data 2 2 3 0", "out",
                    {"Add zq7 1 1 data out 1"}, {}, 1, StoredConstant("Add", nimbo_test::Int32Buffer({0, 1, -1}, {3})))
            .Input("data", {0.5f, 1.0f, 2.0f, -1.0f, 3.0f, 4.0f})
            .Gives("out", {2, 3}, {0.5f, 2.0f, 1.0f, -1.0f, 4.0f, 3.0f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("Add of float data and a stored int32 constant without dims", "data 2 2 3 0", "out",
                    {"Add zq7 1 1 data out 1"}, {}, 1, StoredConstant("Add", nimbo_test::Int32Buffer({2, 1, 3}, {})))
            .Input("data", {0.5f, 1.0f, 2.0f, -1.0f, 3.0f, 4.0f})
            .Gives("out", {2, 3}, {2.5f, 2.0f, 5.0f, 1.0f, 4.0f, 7.0f}),
        OwnModelRow("Div of a stored int32 constant by float data", "data 2 2 3 0", "out",
                    {"Div zq7 1 1 data out 0"}, {}, 1, StoredConstant("Div", nimbo_test::Int32Buffer({2, 1, -4}, {3})))
            .Input("data", {0.5f, 4.0f, 2.0f, -1.0f, 0.25f, -8.0f})
            .Gives("out", {2, 3}, {4.0f, 0.25f, -2.0f, -2.0f, 4.0f, 0.5f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("Maximum of float data and a stored int32 constant", "data 2 2 3 0", "out",
                    {"Maximum zq7 1 1 data out 1"}, {}, 1,
                    StoredConstant("Maximum", nimbo_test::Int32Buffer({0, 1, -1}, {3})))
            .Input("data", {0.5f, 1.5f, -2.0f, -1.0f, 0.25f, -0.5f})
            .Gives("out", {2, 3}, {0.5f, 1.5f, -1.0f, 0.0f, 1.0f, -0.5f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow(kCpuOnly + "Greater of float data and a stored int32 constant", "data 2 2 3 0", "out",
                    {"Greater zq7 1 1 data out 1"}, {}, 1,
                    StoredConstant("Greater", nimbo_test::Int32Buffer({0, 1, -1}, {3})))
            .Input("data", {0.5f, 1.0f, -0.5f, -1.0f, 1.5f, -2.0f})
            .Gives("out", {2, 3}, {1, 0, 1, 0, 1, 0})
            .DimsNotPacked(kUnpacked),
        // A half constant beside int32 data has no int32 value to compute
        // with: refused, naming the types both hold.
        OwnModelRow(kCpuOnly + "type refused: comparison of int32 data with a stored half constant", "data 2 2 3 3",
                    "out", {"Less zq7 1 1 data out 1"}, {}, 1,
                    StoredConstant("Less", nimbo_test::HalfBuffer({2.0f}, {1})))
            .Refused(KRNERR_PARAM_ERR,
                     "layer zq7 (Less) computes its data in one type: blob data holds int32, its constant half"),
        // Equal has no weight record in this format: the reader refuses one,
        // naming the layer and its kind, where it named neither.
        OwnModelRow("Equal with a weight record", "data 2 2 3 0", "out", {"Equal zq7 1 1 data out 1"}, {}, 1,
                    StoredConstant("Equal", nimbo_test::FloatBuffer({2.0f}, {1})))
            .Refused(KRNERR_INVALID_CONTENT,
                     "Error: layer_interpreter is nil: layer zq7 (Equal) has a weight record, which this format does "
                     "not hold for its kind"),
        // A matrix product's one input is the operand its stored weight is
        // not.
        OwnModelRow("matrix product by a stored weight after it", "data 2 2 3 0", "out", {"MatMul mm 1 1 data out 1"},
                    {}, 1, weight("mm"))
            .DimsNotPacked(kUnpacked),
        OwnModelRow("matrix product by a stored weight before it", "data 2 2 4 0", "out", {"MatMul mm 1 1 data out 0"},
                    {}, 1, weight("mm"))
            .DimsNotPacked(kUnpacked),
        // GatherND reads int32 index tuples: float ones failed every forward.
        OwnModelRow(kCpuOnly + "type refused: GatherND at float indices fed in", "data 2 4 1 0 : idx 1 2 0", "out",
                    {"GatherND zq7 2 1 data idx out 0"})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (GatherND) reads int32 indices: blob idx holds float"),
    };
}

}  // namespace cross_device
}  // namespace krni
