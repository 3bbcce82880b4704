#include <map>
#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

namespace {

const char kIndexRowsUnpacked[] = "which this format cannot hold";

// Data [4, 3] whose row r holds 10r, 10r + 1 and 10r + 2.
const std::vector<float> kIndexData = {0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 12.0f, 20.0f, 21.0f, 22.0f, 30.0f, 31.0f, 32.0f};

// Rows 2, 0 and 3 of kIndexData.
const std::vector<float> kIndexData203 = {20.0f, 21.0f, 22.0f, 0.0f, 1.0f, 2.0f, 30.0f, 31.0f, 32.0f};

// A Gather "zq7" of the rows of data [4, 3] (kIndexData) at indices "kr", which
// the layer lines compute from the constants alone.
NetRow GatherAtKnownIndices(const std::string& name, const std::vector<std::string>& lines,
                            const std::map<std::string, RawBuffer>& constants) {
    std::vector<std::string> layers = lines;
    layers.push_back("Gather zq7 2 1 data kr out 0 0 0");
    return OwnModelRow(name, "data 2 4 3 0", "out", layers, constants)
        .Input("data", kIndexData)
        .DimsNotPacked(kIndexRowsUnpacked);
}

// Fed ix {2.75, -0.5} (a float input), a Gather of data {10.5, 20.5, 30.5}
// reads as indices, truncated toward zero: rows 2 and 0.
NetRow IndicesInputRow(const std::string& name, const std::string& outputs, const std::vector<std::string>& lines,
                       const std::map<std::string, RawBuffer>& constants = {}) {
    NetRow row = OwnModelRow(name, "data 1 3 0 : ix 1 2 0", outputs, lines, constants)
                     .Input("data", {10.5f, 20.5f, 30.5f})
                     .Input("ix", {2.75f, -0.5f});
    return constants.empty() ? row : row.DimsNotPacked(kIndexRowsUnpacked);
}

// The refusal of a network input ix that layer zq7 (Gather) reads as indices
// and `other` as data.
std::string ReadBothWays(const std::string& other) {
    return "network input ix, declared float, is read as indices by layer zq7 (Gather), which holds it as int32, "
           "and " +
           other;
}

}  // namespace

// Indices are read by value whatever whole-number width holds them: a
// Cast's int8, a stored int64 moved by a layer the folder computes (whose
// bytes were read as int32 words), an int64 past int32's range an index
// outside the data. A network input a Gather reads as indices is held as
// int32: another layer reading it as data is refused, naming both.
std::vector<NetRow> IndexRows() {
    const std::vector<std::string> gather = {"Gather zq7 2 1 data ix out 0 0 0"};
    return {
        OwnModelRow("gather at indices a Cast narrows to int8", "data 2 4 3 0 : i 1 3 3", "out",
                    {"Cast zq5 1 1 i ic 2", "Gather zq7 2 1 data ic out 0 0 0"})
            .Input("data", kIndexData)
            .Input("i", {2.0f, 0.0f, 3.0f})
            .Gives("out", {3, 3}, kIndexData203)
            .DimsNotPacked(kIndexRowsUnpacked),
        GatherAtKnownIndices("stored int64 indices: one a Reshape moves", {"Reshape r 1 1 k kr 0 -1 2 1 1 0"},
                             {{"k", nimbo_test::BufferOf(DATA_TYPE_INT64, {2.0f}, {1})}})
            .Gives("out", {1, 1, 3}, {20.0f, 21.0f, 22.0f}),
        GatherAtKnownIndices("stored int64 indices: three a Reshape moves", {"Reshape r 1 1 k kr 0 -1 2 3 1 0"},
                             {{"k", nimbo_test::BufferOf(DATA_TYPE_INT64, {2.0f, 0.0f, 3.0f}, {3})}})
            .Gives("out", {3, 1, 3}, kIndexData203),
        GatherAtKnownIndices("stored int64 indices: gathered from a stored table", {"Gather g 2 1 t j kr 0 0 0"},
                             {{"t", nimbo_test::BufferOf(DATA_TYPE_INT64, {3.0f, 2.0f, 0.0f}, {3})},
                              {"j", nimbo_test::Int32Buffer({1, 0}, {2})}})
            .Gives("out", {2, 3}, {20.0f, 21.0f, 22.0f, 30.0f, 31.0f, 32.0f}),
        // The host reads them by value, as the model stores them.
        OwnModelRow("stored int64 indices: a network output too", "data 2 4 3 0", "out kr",
                    {"Gather zq7 2 1 data kr out 0 0 0"},
                    {{"kr", nimbo_test::BufferOf(DATA_TYPE_INT64, {2.0f, 0.0f, 3.0f}, {3})}})
            .Input("data", kIndexData)
            .Gives("out", {3, 3}, kIndexData203)
            .Gives("kr", {3}, {2.0f, 0.0f, 3.0f})
            .DimsNotPacked(kIndexRowsUnpacked),
        // 2^32, whose low int32 word is 0.
        GatherAtKnownIndices("a stored int64 index past int32's range", {"Reshape r 1 1 k kr 0 -1 1 1 0"},
                             {{"k", nimbo_test::BufferOf(DATA_TYPE_INT64, {4294967296.0f}, {1})}})
            .Refused(KRNERR_PARAM_ERR, "GatherLayer zq7: index 4294967296 of blob kr lies outside an axis of extent 4"),
        // Read as dims alone, or as indices twice, the input computes.
        IndicesInputRow("fed float indices whose dims a Shape reads", "out s",
                        {"Gather zq7 2 1 data ix out 0 0 0", "Shape zq8 1 1 ix s"})
            .Gives("out", {2}, {30.5f, 10.5f})
            .Gives("s", {1}, {2.0f}),
        IndicesInputRow("fed float indices read by two gathers", "out o2",
                        {"Gather zq7 2 1 data ix out 0 0 0", "Gather zq8 2 1 data ix o2 0 0 0"})
            .Gives("out", {2}, {30.5f, 10.5f})
            .Gives("o2", {2}, {30.5f, 10.5f}),
        IndicesInputRow("fed float indices negated after the gather", "out nx",
                        {"Gather zq7 2 1 data ix out 0 0 0", "Neg zq8 1 1 ix nx"})
            .Refused(KRNERR_PARAM_ERR, ReadBothWays("as data by layer zq8 (Neg)")),
        IndicesInputRow("fed float indices added to themselves before the gather", "ax out",
                        {"Add zq6 2 1 ix ix ax -1", "Gather zq7 2 1 data ix out 0 0 0"})
            .Refused(KRNERR_PARAM_ERR, ReadBothWays("as data by layer zq6 (Add)")),
        IndicesInputRow("fed float indices concatenated before the gather", "cx out",
                        {"Concat zq6 2 1 ix k cx 0", "Gather zq7 2 1 data ix out 0 0 0"},
                        {{"k", nimbo_test::FloatBuffer({1.0f, 2.0f}, {2})}})
            .Refused(KRNERR_PARAM_ERR, ReadBothWays("as data by layer zq6 (Concat)")),
        IndicesInputRow("fed float indices that are a network output too", "out ix", gather)
            .Refused(KRNERR_PARAM_ERR, ReadBothWays("is a network output")),
    };
}

}  // namespace cross_device
}  // namespace krni
