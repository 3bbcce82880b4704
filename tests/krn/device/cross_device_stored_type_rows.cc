#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

namespace {

const char kUnpacked[] = "which this format cannot hold";

// The record of a ConstantOfShape "cos" whose fill value is the buffer.
std::function<void(Serializer&)> FillOf(const RawBuffer& value) {
    return [=](Serializer& s) {
        nimbo_test::PutLayerHeader(s, "ConstantOfShape", "cos");
        s.PutRaw(value);
    };
}

// A table {1, 0, 2} of the type gathered at fed indices {2, 0}, whose values
// a second Gather reads as its indices.
NetRow TableReadAsIndices(const std::string& name, DataType type) {
    return OwnModelRow(name, "data 1 3 0 : idx 1 2 3", "out",
                       {"Gather g1 2 1 t idx ti 0 0 0", "Gather g2 2 1 data ti out 0 0 0"},
                       {{"t", nimbo_test::BufferOf(type, {1.0f, 0.0f, 2.0f}, {3})}})
        .Input("data", {10.5f, 20.5f, 30.5f})
        .Input("idx", {2.0f, 0.0f})
        .DimsNotPacked(kUnpacked);
}

// A fill of -3 stored as `type` over the dims of data [2, 3], added to the
// data, reshaped to [1, 3] and back, then refused a reshape past the plan:
// the layer hands its fill to the kernel as float, so every shape step
// writes it in the float blob it fills (the folder's run at the new dims
// wrote halves into it, read past its end, and the reshape back was refused;
// after a refused reshape the folder could not go back to the instance's
// dims, and every forward failed).
NetRow FillAddedOverReshapes(DataType type) {
    const std::vector<float> out = {-2.5f, -3.25f, -2.0f, -2.5f, -3.25f, -2.0f};
    return OwnModelRow("add of data and a ConstantOfShape of its shape, of a stored " +
                           std::string(type == DATA_TYPE_HALF ? "half" : "bfloat16") + " fill, reshaped and back",
                       "data 2 2 3 0", "out",
                       {"Shape sh 1 1 data s", "ConstantOfShape cos 1 1 s c", "Add op 2 1 data c out -1"}, {}, 1,
                       FillOf(nimbo_test::BufferOf(type, {-3.0f}, {1})))
        .Range(DataDims({1, 3}), DataDims({2, 3}))
        .Input("data", {0.5f, -0.25f, 1.0f, 0.5f, -0.25f, 1.0f})
        .Gives("out", {2, 3}, out)
        .Then(DataDims({1, 3}))
        .Gives("out", {1, 3}, {out.begin(), out.begin() + 3})
        .Then(DataDims({2, 3}))
        .Gives("out", {2, 3}, out)
        .Then(DataDims({3, 3}), KRNERR_INST_ERR)
        .Gives("out", {2, 3}, out);
}

}  // namespace

// Constants a model stores of a type other than its layers compute, and
// blobs of whole numbers read as indices. A constant of half or bfloat16
// values holds float values, as half weights do: every device reads it as
// float, stored or folded (a layer computing in a reduced type narrows it as
// any float constant), where a bfloat16 one was read as float bytes, read
// past its end, or met float operands no acceleration takes. Whole numbers of
// another width are read as indices by value, where their bytes were read as
// int32.
std::vector<NetRow> StoredTypeRows() {
    const std::vector<float> k = {-1.5f, 0.25f, -1.25f, 0.5f};
    const std::map<std::string, RawBuffer> bfloat16_k = {{"k", nimbo_test::BufferOf(DATA_TYPE_BFP16, k, {4})}};
    // Boxes (y1, x1, y2, x2): the second covers a quarter of the first, whose
    // overlap (0.25) is below the threshold, so both are kept by score.
    const std::map<std::string, RawBuffer> bfloat16_boxes = {
        {"b", nimbo_test::BufferOf(DATA_TYPE_BFP16, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f}, {1, 2, 4})}};
    const std::map<std::string, RawBuffer> four = {{"n", nimbo_test::Int32Buffer({4}, {1})}};
    return {
        OwnModelRow("concat of float data and a stored bfloat16 constant", "data 1 4 0", "out",
                    {"Concat op 2 1 data k out 0"}, bfloat16_k)
            .Input("data", {1.0f, 2.0f, 3.0f, 4.0f})
            .Gives("out", {8}, {1.0f, 2.0f, 3.0f, 4.0f, -1.5f, 0.25f, -1.25f, 0.5f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow("add of float data and a stored bfloat16 constant", "data 1 4 0", "out",
                    {"Add op 2 1 data k out -1"}, bfloat16_k)
            .Input("data", {1.0f, 2.0f, 3.0f, 4.0f})
            .Gives("out", {4}, {-0.5f, 2.25f, 1.75f, 4.5f})
            .DimsNotPacked(kUnpacked),
        // Gathered at fed indices, the table takes the type float data takes.
        OwnModelRow("gather of a stored bfloat16 constant, then an add", "data 1 2 0 : idx 1 2 3", "out",
                    {"Gather g 2 1 k idx gk 0 0 0", "Add op 2 1 gk data out -1"}, bfloat16_k)
            .Input("data", {1.0f, 2.0f})
            .Input("idx", {2.0f, 0.0f})
            .Gives("out", {2}, {-0.25f, 0.5f})
            .DimsNotPacked(kUnpacked),
        OwnModelRow(kCpuOnly + "NonMaxSuppression of stored bfloat16 boxes", "scores 3 1 1 2 0", "out",
                    {"NonMaxSuppression nms 2 1 b scores out 0 2 0.5 0"}, bfloat16_boxes)
            .Input("scores", {0.75f, 0.875f})
            .Gives("out", {2, 3}, {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f})
            .DimsNotPacked(kUnpacked),
        // Folded to half values, the filled constant meets float data as a
        // stored one does.
        OwnModelRow("add of float data and a ConstantOfShape of a half value", "data 1 4 0", "out",
                    {"ConstantOfShape cos 1 1 n c", "Add op 2 1 data c out -1"}, four, 1,
                    FillOf(nimbo_test::HalfBuffer({-1.25f}, {1})))
            .Input("data", {1.0f, 2.0f, 3.0f, 4.0f})
            .Gives("out", {4}, {-0.25f, 0.75f, 1.75f, 2.75f})
            .DimsNotPacked(kUnpacked),
        FillAddedOverReshapes(DATA_TYPE_HALF),
        FillAddedOverReshapes(DATA_TYPE_BFP16),
        // A one-input layer of the fill computes in float (the CPU device's
        // Neg refused half when made).
        OwnModelRow("neg of a ConstantOfShape of its shape, of a stored half fill", "data 2 1 2 0", "out",
                    {"Shape sh 1 1 data s", "ConstantOfShape cos 1 1 s c", "Neg ng 1 1 c out"}, {}, 1,
                    FillOf(nimbo_test::HalfBuffer({-3.0f}, {1})))
            .Range(DataDims({1, 1}), DataDims({1, 2}))
            .Gives("out", {1, 2}, {3.0f, 3.0f})
            .Then(DataDims({1, 1}))
            .Gives("out", {1, 1}, {3.0f}),
        // Whole numbers gathered from a stored int32 table at fed indices.
        OwnModelRow("gather of a stored int32 table at fed indices", "idx 1 2 3", "out",
                    {"Gather g 2 1 t idx out 0 0 0"}, {{"t", nimbo_test::Int32Buffer({5, -7, 9}, {3})}})
            .Input("idx", {2.0f, 0.0f})
            .Gives("out", {2}, {9.0f, 5.0f})
            .DimsNotPacked(kUnpacked),
        // An output of no element whose channels fill the int range is read
        // without sizing a scale per channel (8 GiB of them).
        OwnModelRow("an add to a ConstantOfShape of no element and 2^31 - 1 channels", "data 1 4 0", "out",
                    {"ConstantOfShape cos 1 1 n c", "Add op 1 1 c out 1"},
                    {{"n", nimbo_test::Int32Buffer({0, 2147483647}, {2})}}, 2,
                    [](Serializer& s) {
                        FillOf(nimbo_test::FloatBuffer({3.0f}, {1}))(s);
                        nimbo_test::PutLayerHeader(s, "Add", "op");
                        s.PutRaw(nimbo_test::FloatBuffer({0.5f}, {}));
                    })
            .Gives("out", {0, 2147483647})
            .DimsNotPacked(kUnpacked),
        // Indices {2, 1}: elements 2 and 1 of the data.
        TableReadAsIndices("gather at a gathered int64 table", DATA_TYPE_INT64).Gives("out", {2}, {30.5f, 20.5f}),
        TableReadAsIndices("gather at a gathered int8 table", DATA_TYPE_INT8).Gives("out", {2}, {30.5f, 20.5f}),
    };
}

}  // namespace cross_device
}  // namespace krni
