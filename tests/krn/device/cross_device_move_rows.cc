#include <string>
#include <vector>

#include "cross_device_rows.h"

namespace krni {
namespace cross_device {

// The kinds that move elements between ranks, from and to every rank the
// engine reads (1 to 7). The Metal device keeps a blob as N, C, H and the
// product of the later dims, whatever its rank, and a float network input in
// halves: its squeeze once took that input for four-byte data and copied
// pairs of halves. The packed expand ran six dims at most.
std::vector<NetRow> RankRows() {
    const struct {
        const char* name;
        DimsVector dims;
        std::string line;
    } moves[] = {
        {"squeeze of the batch of 1x3x1x1", {1, 3, 1, 1}, "Squeeze layer 1 1 data out 1 0"},
        {"unsqueeze of 3x5 at axis 1", {3, 5}, "Unsqueeze layer 1 1 data out 1 1"},
        {"unsqueeze of three dims to six", {2, 3, 5}, "Unsqueeze layer 1 1 data out 3 0 2 -1"},
        {"unsqueeze of three dims to seven", {2, 3, 5}, "Unsqueeze layer 1 1 data out 4 1 1 -1 -1"},
        {"squeeze of seven dims to five", {2, 1, 3, 1, 5, 1, 1}, "Squeeze layer 1 1 data out 2 1 -1"},
        {"reshape of seven dims to two", {2, 1, 3, 1, 5, 1, 2}, "Reshape layer 1 1 data out 0 -1 2 6 10 0"},
        {"reshape of two dims to seven", {6, 10}, "Reshape layer 1 1 data out 0 -1 7 2 1 3 1 5 1 2 0"},
        {"reshape of four dims in NHWC order", {1, 2, 3, 2}, "Reshape layer 1 1 data out 0 -1 2 3 4 1"},
        {"flatten of six dims from axis 2", {2, 3, 1, 5, 2, 1}, "Flatten layer 1 1 data out 2"},
        {"expand of two dims to seven", {3, 1}, "Expand layer 1 1 data out 7 2 1 2 1 1 3 2"},
    };
    std::vector<NetRow> rows;
    for (const auto& move : moves) {
        rows.push_back(OwnNetRow(move.name, {{"data", move.dims}}, "out", {move.line}));
    }
    // The copy is chosen again when the instance is reshaped, here to a rank
    // whose channels move.
    rows[1].Then(DataDims({4, 2})).Then(DataDims({2, 3, 2}));
    // No device reads the NHWC order past N, C, H and W, nor another order:
    // the layer refuses them when the instance is made.
    rows.push_back(OwnNetRow("reshape of five dims in NHWC order", {{"data", {2, 3, 1, 5, 2}}}, "out",
                             {"Reshape layer 1 1 data out 0 -1 2 6 10 1"})
                       .Refused(KRNERR_PARAM_ERR, "ReshapeLayer layer: reshape type 1 (NHWC order) of 5 dims"));
    return rows;
}

// Strided slices as the layers' shape steps read them, on every device: the
// packed device once counted its own steps from begin to end (none for a
// slice the rule gives one element), read ranks 2 to 5 of float data only and
// refused strides below 1 when forwarding. Bounds outside an axis are
// clamped to it; a span of no position is refused by the layer.
std::vector<NetRow> StridedSliceRows() {
    const struct {
        const char* name;
        DimsVector dims;
        std::string line;
    } slices[] = {
        // Begin -1 (2) to end -3 (0) by -2 takes the begin alone.
        {"strided slice v2 of one element downward by 2", {1, 2, 3, 4, 5},
         "StridedSliceV2 layer 1 1 data out 1 -1 1 -3 1 2 1 -2"},
        {"strided slice v2 from a begin far before its axis", {1, 3, 1, 1},
         "StridedSliceV2 layer 1 1 data out 1 -2147483647 1 2147483647 1 -4 1 2"},
        {"strided slice v2 of one dim downward", {7}, "StridedSliceV2 layer 1 1 data out 1 5 1 0 1 0 1 -2"},
        {"strided slice v2 of six dims", {2, 3, 1, 2, 2, 3}, "StridedSliceV2 layer 1 1 data out 1 1 1 3 1 -1 1 2"},
        // The last entry of an axis listed twice holds, as in the output dims.
        {"strided slice v2 of an axis listed twice", {2, 4, 3},
         "StridedSliceV2 layer 1 1 data out 2 0 1 2 3 3 2 2 -1 2 1 1"},
    };
    std::vector<NetRow> rows;
    for (const auto& slice : slices) {
        rows.push_back(OwnNetRow(slice.name, {{"data", slice.dims}}, "out", {slice.line}));
    }
    rows.push_back(OwnNetRow("strided slice v2 of int32 values", {{"data", {2, 5}, DATA_TYPE_INT32}}, "out",
                             {"StridedSliceV2 layer 1 1 data out 1 1 1 4 1 1 1 2"})
                       .Input("data", {7, -3, 12, 0, 5, -8, 1, 9, -2, 4}));
    // A negative axis counts against the rank of every input: once it was
    // stored normalised at the first forward.
    rows.push_back(OwnNetRow("strided slice v2 of the last axis reshaped to fewer dims", {{"data", {2, 3, 5}}}, "out",
                             {"StridedSliceV2 layer 1 1 data out 1 1 1 4 1 -1 1 1"})
                       .Then(DataDims({2, 15}))
                       .Then(DataDims({2, 3, 5})));
    // Begin 5 is the end of an axis of 5: a stride of 2 would take it.
    rows.push_back(OwnNetRow("strided slice v2 from the end of its axis", {{"data", {2, 5}}}, "out",
                             {"StridedSliceV2 layer 1 1 data out 1 5 1 10 1 1 1 2"})
                       .Refused(KRNERR_PARAM_ERR, "StrideSliceV2Layer param is invalid"));
    // A span of no element holds none whatever the stride: [2:2:2] and
    // [2:2:1] alike, and from the last element up to the end by -1 (so a
    // stride slice's negative stride, whose end lies after its begin). The
    // count (end - begin -/+ 1) / stride truncated to 0 steps, one element.
    const struct {
        const char* name;
        DimsVector dims;
        std::string line;
        const char* refusal;
    } empty[] = {
        {"strided slice v2 [2:2:2] of four", {4}, "StridedSliceV2 layer 1 1 data out 1 2 1 2 1 0 1 2",
         "StrideSliceV2Layer param is invalid"},
        {"strided slice v2 [2:2:1] of four", {4}, "StridedSliceV2 layer 1 1 data out 1 2 1 2 1 0 1 1",
         "StrideSliceV2Layer param is invalid"},
        {"strided slice v2 [3:3:-2] of four", {4}, "StridedSliceV2 layer 1 1 data out 1 3 1 3 1 0 1 -2",
         "StrideSliceV2Layer param is invalid"},
        // Begin and end far before the axis both clamp to its start.
        {"strided slice v2 to an end far before its axis", {1, 3, 1, 1},
         "StridedSliceV2 layer 1 1 data out 1 -2147483647 1 -2147483647 1 -4 1 2", "StrideSliceV2Layer param is invalid"},
        // Begin -1 (2) to end -1 (2) by -2.
        {"strided slice v2 of no element downward by 2", {1, 2, 3, 4, 5},
         "StridedSliceV2 layer 1 1 data out 1 -1 1 -1 1 2 1 -2", "StrideSliceV2Layer param is invalid"},
        {"strided slice -1:100:-1 of six", {6}, "StridedSlice layer 1 1 data out 1 -1 1 100 1 -1",
         "StrideSliceLayer param is invalid"},
        // Every row; column 3 up to 4 by -1.
        {"strided slice of one column downward", {2, 5}, "StridedSlice layer 1 1 data out 2 0 3 2 0 4 2 1 -1",
         "StrideSliceLayer param is invalid"},
    };
    for (const auto& slice : empty) {
        rows.push_back(
            OwnNetRow(slice.name, {{"data", slice.dims}}, "out", {slice.line}).Refused(KRNERR_PARAM_ERR, slice.refusal));
    }
    // Spans shorter than their stride take their begin alone; a longer one
    // every stride-th element from the begin on.
    const std::vector<float> four = {10, 11, 12, 13};
    rows.push_back(OwnNetRow("strided slice v2 [2:3:2] of four", {{"data", {4}}}, "out",
                             {"StridedSliceV2 layer 1 1 data out 1 2 1 3 1 0 1 2"})
                       .Input("data", four)
                       .Gives("out", {1}, {12}));
    rows.push_back(OwnNetRow("strided slice v2 [3:0:-2] of four", {{"data", {4}}}, "out",
                             {"StridedSliceV2 layer 1 1 data out 1 3 1 0 1 0 1 -2"})
                       .Input("data", four)
                       .Gives("out", {2}, {13, 11}));
    rows.push_back(OwnNetRow("strided slice 1:4:2 of four", {{"data", {4}}}, "out",
                             {"StridedSlice layer 1 1 data out 1 1 1 4 1 2"})
                       .Input("data", four)
                       .Gives("out", {2}, {11, 13}));
    // Bounds outside the axis, on both kinds: an end before the axis stops a
    // downward span at index 0, as an end far past it stops an upward one at
    // the end. The first form counted an end of -10 from the end once, to -6,
    // and took 8 positions down from 2, 5 of them before the input (an end of
    // -2147483640 made an output too large for any device).
    const std::vector<float> six = {10, 11, 12, 13, 14, 15};
    const struct {
        const char* name;
        std::vector<float> data;
        std::string line;
        std::vector<float> taken;
    } clamped[] = {
        {"strided slice 2:-10:-1 of four", four, "StridedSlice sl 1 1 data out 1 2 1 -10 1 -1", {12, 11, 10}},
        {"strided slice 2:-2147483640:-1 of four", four, "StridedSlice sl 1 1 data out 1 2 1 -2147483640 1 -1",
         {12, 11, 10}},
        // x[::-1] as exported models write it.
        {"strided slice v2 reversal of six", six, "StridedSliceV2 sl 1 1 data out 1 -1 1 -2147483647 1 0 1 -1",
         {15, 14, 13, 12, 11, 10}},
        {"strided slice reversal of six", six, "StridedSlice sl 1 1 data out 1 -1 1 -2147483647 1 -1",
         {15, 14, 13, 12, 11, 10}},
        {"strided slice -20:20:1 of four", four, "StridedSlice sl 1 1 data out 1 -20 1 20 1 1", {10, 11, 12, 13}},
        {"strided slice v2 20:-20:-2 of six", six, "StridedSliceV2 sl 1 1 data out 1 20 1 -20 1 0 1 -2",
         {15, 13, 11}},
        {"strided slice 20:-20:-2 of six", six, "StridedSlice sl 1 1 data out 1 20 1 -20 1 -2", {15, 13, 11}},
    };
    for (const auto& slice : clamped) {
        rows.push_back(OwnNetRow(slice.name, {{"data", {static_cast<int>(slice.data.size())}}}, "out", {slice.line})
                           .Input("data", slice.data)
                           .Gives("out", {static_cast<int>(slice.taken.size())}, slice.taken));
    }
    // Of an axis listed twice the last entry holds and an earlier one is not
    // judged: an empty span there (3:3:1) refused the layer on every device,
    // as a stride of 0 did (axis -1 is axis 0 of one dim).
    const struct {
        const char* name;
        std::string line;
        std::vector<float> taken;
    } overridden[] = {
        {"strided slice v2 of an axis listed twice, first empty",
         "StridedSliceV2 sl 1 1 data out 2 3 0 2 3 6 2 0 0 2 1 1", six},
        {"strided slice v2 of an axis listed twice, first of stride 0",
         "StridedSliceV2 sl 1 1 data out 2 0 4 2 6 0 2 -1 0 2 0 -2", {14, 12}},
    };
    for (const auto& slice : overridden) {
        rows.push_back(OwnNetRow(slice.name, {{"data", {6}}}, "out", {slice.line})
                           .Input("data", six)
                           .Gives("out", {static_cast<int>(slice.taken.size())}, slice.taken));
    }
    // No position of these spans lies in the axis: StridedSliceV2 clamped a
    // downward begin before the axis up to index 0 and took it.
    rows.push_back(OwnNetRow("strided slice v2 -10:-20:-1 of four", {{"data", {4}}}, "out",
                             {"StridedSliceV2 sl 1 1 data out 1 -10 1 -20 1 0 1 -1"})
                       .Refused(KRNERR_PARAM_ERR, "layer sl (StridedSliceV2): StrideSliceV2Layer param is invalid"));
    rows.push_back(OwnNetRow("strided slice 10:20:1 of four", {{"data", {4}}}, "out",
                             {"StridedSlice sl 1 1 data out 1 10 1 20 1 1"})
                       .Refused(KRNERR_PARAM_ERR, "layer sl (StridedSlice): StrideSliceLayer param is invalid"));
    // An ncnn Slice's first piece of no element ended at 0, the end of the
    // dim, and took all of it.
    rows.push_back(NetRow("ncnn slice of a first piece of no element",
                          Net({"Input data 0 1 data 0=4 1=2 2=3", "Slice s 1 2 data a b -23300=2,0,-233 1=0"}))
                       .Refused(KRNERR_INVALID_MODEL, "layer s (Slice): piece 0 of size 0 holds no element"));
    return rows;
}

}  // namespace cross_device
}  // namespace krni
