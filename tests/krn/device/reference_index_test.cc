#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "krn/interpreter/krn/serializer.h"
#include "support/own_model.h"
#include "support/reference_hand_rows.h"
#include "support/reference_net.h"
#include "support/spy_device.h"

// The reference's rules of the index family (tests/support/reference_index.cc):
// one-layer own-format models, read as the engine reads them, give the values
// worked out by hand, on the CPU device too wherever it makes the model.

namespace nimbo_reference_index_test {
namespace {

using krni::DimsVector;
using nimbo_test::ReferenceOutcome;
using nimbo_test::ReferenceRun;

using nimbo_test::HandInput;
using nimbo_test::Ints;

// A layer of the kind over network inputs in0, in1, ... then model
// constants c0, c1, ..., its line's fields, its weight record after the
// header (none when null), and what its outputs hold: each output's dims and
// values, or no value.
struct HandRow {
    const char* what;
    std::string kind;
    std::string fields;
    std::vector<HandInput> inputs;
    std::vector<HandInput> constants;
    std::function<void(krni::Serializer&)> record;
    std::vector<DimsVector> dims;
    std::vector<std::vector<double>> values;
    bool no_value = false;
};

nimbo_test::HandLayer LayerOf(const HandRow& row) {
    return {row.kind, row.fields, row.inputs, row.constants, row.record, row.dims.size()};
}

ReferenceRun RunRow(const HandRow& row) { return nimbo_test::RunHandLayer(LayerOf(row)); }

// Gather's record: the data (none when empty) and the int32 indices, each
// after its flag.
std::function<void(krni::Serializer&)> GatherRecord(const HandInput& data, const HandInput& indices) {
    return [=](krni::Serializer& s) {
        s.PutInt(data.dims.empty() ? 0 : 1);
        if (!data.dims.empty()) s.PutRaw(nimbo_test::FloatBuffer(data.values, data.dims));
        s.PutInt(indices.dims.empty() ? 0 : 1);
        if (!indices.dims.empty()) {
            s.PutRaw(nimbo_test::BufferOf(krni::DATA_TYPE_INT32, indices.values, indices.dims));
        }
    };
}

// A Scatter or ScatterND record holding the int32 indices and no updates.
std::function<void(krni::Serializer&)> StoredIndices(const HandInput& indices) {
    return [=](krni::Serializer& s) {
        s.PutBool(true);
        s.PutRaw(nimbo_test::BufferOf(krni::DATA_TYPE_INT32, indices.values, indices.dims));
        s.PutBool(false);
    };
}

std::function<void(krni::Serializer&)> FloatValue(float value) {
    return [=](krni::Serializer& s) { s.PutRaw(nimbo_test::FloatBuffer({value}, {1})); };
}

TEST(ReferenceIndexTest, SubtleRulesGiveTheValuesWorkedOutByHand) {
    const std::vector<float> six = {0, 1, 2, 3, 4, 5};
    const HandRow rows[] = {
        // ---- Gather and GatherND
        // Data [2,3] along axis 1 at indices [[2,0],[-1,1]]: dims [2,2,2].
        {"gather along the last axis, a negative index from the end", "Gather", "1 0 0",
         {{{2, 3}, six}, Ints({2, 2}, {2, 0, -1, 1})}, {}, nullptr, {{2, 2, 2}}, {{2, 0, 2, 1, 5, 3, 5, 4}}},
        {"gather of stored data at an index input", "Gather", "0 1 0", {Ints({2}, {1, 1})}, {},
         GatherRecord({{3, 2}, six}, {}), {{2, 2}}, {{2, 3, 2, 3}}},
        {"gather at stored indices", "Gather", "-2 0 1", {{{3, 2}, six}}, {}, GatherRecord({}, Ints({1}, {2})),
         {{1, 2}}, {{4, 5}}},
        {"a gather index past the axis", "Gather", "0 0 0", {{{3, 2}, six}, Ints({1}, {3})}, {}, nullptr, {}, {}, true},
        // Tuples of one entry take whole rows of [3,2].
        {"gathernd tuples shorter than the rank take slices", "GatherND", "0", {{{3, 2}, six}, Ints({2, 1}, {2, 0})},
         {}, nullptr, {{2, 2}}, {{4, 5, 0, 1}}},
        {"gathernd tuples of the whole rank take elements", "GatherND", "0",
         {{{3, 2}, six}, Ints({2, 2}, {1, 1, 2, 0})}, {}, nullptr, {{2}}, {{3, 4}}},
        {"a gathernd tuple past its dim", "GatherND", "0", {{{3, 2}, six}, Ints({1, 2}, {0, 2})}, {}, nullptr, {}, {},
         true},
        // ---- the Scatter kinds
        {"scatter along axis 1, a negative index from the end", "Scatter", "1",
         {{{1, 3}, {0, 0, 0}}, Ints({1, 2}, {1, -1}), {{1, 2}, {1, 2}}}, {}, nullptr, {{1, 3}}, {{0, 1, 2}}},
        // Updates [[7],[8]] at rows 1 and 0 of column 0 of [2,2].
        {"scatter at stored indices", "Scatter", "0", {{{2, 2}, {1, 2, 3, 4}}, {{2, 1}, {7, 8}}}, {},
         StoredIndices(Ints({2, 1}, {1, 0})), {{2, 2}}, {{8, 2, 7, 4}}},
        {"scatter elements adds updates at the same place", "ScatterElements", "0 1",
         {{{3}, {1, 1, 1}}, Ints({2}, {2, 2}), {{2}, {5, 6}}}, {}, nullptr, {{3}}, {{1, 1, 12}}},
        {"scatter elements replaces, the later update last", "ScatterElements", "0 0",
         {{{3}, {1, 1, 1}}, Ints({2}, {0, 0}), {{2}, {5, 6}}}, {}, nullptr, {{3}}, {{6, 1, 1}}},
        {"a scatter index past the axis", "ScatterElements", "0 0",
         {{{3}, {1, 1, 1}}, Ints({1}, {3}), {{1}, {5}}}, {}, nullptr, {}, {}, true},
        // Indices [[2],[0]] replace rows 2 and 0 of [3,2].
        {"scatternd replaces whole rows", "ScatterND", "", {{{3, 2}, six}, Ints({2, 1}, {2, 0}), {{2, 2}, {7, 8, 9, 10}}},
         {}, nullptr, {{3, 2}}, {{9, 10, 2, 3, 7, 8}}},
        {"scatternd updates of a slice's count in other dims", "ScatterND", "",
         {{{2, 3}, six}, Ints({1, 1}, {1}), {{1, 3, 1}, {7, 8, 9}}}, {}, nullptr, {{2, 3}}, {{0, 1, 2, 7, 8, 9}}},
        {"scatternd updates of another count", "ScatterND", "",
         {{{2, 3}, six}, Ints({1, 1}, {1}), {{1, 2}, {7, 8}}}, {}, nullptr, {}, {}, true},
        {"scatternd at stored tuples of elements", "ScatterND", "", {{{2, 2}, {0, 0, 0, 0}}, {{1}, {5}}}, {},
         StoredIndices(Ints({1, 2}, {1, 0})), {{2, 2}}, {{0, 0, 5, 0}}},
        // ---- Tile and Expand
        {"tile by more repeats than dims", "Repeat", "2 1 2", {{{2}, {1, 2}}}, {}, nullptr, {{2, 1, 4}},
         {{1, 2, 1, 2, 1, 2, 1, 2}}},
        {"tile by a constant's repeats over the record's", "Tile", "5 5", {{{2}, {1, 2}}}, {Ints({1}, {2})}, nullptr,
         {{4}}, {{1, 2, 1, 2}}},
        {"a negative repeat", "Repeat", "-1", {{{2}, {1, 2}}}, {}, nullptr, {}, {}, true},
        // Data [2,1] to [1,2,3] by an int32 constant shape: each value thrice.
        {"expand to a constant shape", "Expand", "0", {{{2, 1}, {1, 2}}}, {Ints({3}, {1, 2, 3})}, nullptr,
         {{1, 2, 3}}, {{1, 1, 1, 2, 2, 2}}},
        {"expand to the record's shorter shape", "Expand", "1 3", {{{2, 1}, {1, 2}}}, {}, nullptr, {{2, 3}},
         {{1, 1, 1, 2, 2, 2}}},
        // The shape's 1 takes the data's 3; the data's 1 takes the shape's 2.
        {"expand where either side holds 1", "Expand", "2 1 2", {{{3, 1}, {1, 2, 3}}}, {}, nullptr, {{3, 2}},
         {{1, 1, 2, 2, 3, 3}}},
        // ---- Pad and PadV2
        {"pad reflects in width", "Pad", "0 0 0 0 1 1 0 0 1 0", {{{1, 1, 1, 3}, {1, 2, 3}}}, {},
         nullptr, {{1, 1, 1, 5}}, {{2, 1, 2, 3, 2}}},
        {"pad repeats the edge", "Pad", "0 0 1 1 0 0 0 0 2 0", {{{1, 1, 1, 2}, {1, 2}}}, {}, nullptr, {{1, 1, 3, 2}},
         {{1, 2, 1, 2, 1, 2}}},
        {"pad with a constant in channels", "Pad", "0 0 0 0 0 0 0 1 0 7", {{{1, 1, 1, 2}, {1, 2}}}, {}, nullptr,
         {{1, 2, 1, 2}}, {{1, 2, 7, 7}}},
        // An int64 blob holds whole numbers: the fill truncated, as int32's.
        {"pad int64 data with a fractional constant", "Pad", "0 0 0 0 0 0 0 1 0 -7.5",
         {{{1, 1, 1, 2}, {1, 2}, krni::DATA_TYPE_INT64}}, {}, nullptr, {{1, 2, 1, 2}}, {{1, 2, -7, -7}}},
        {"a pad mirrored past the extent", "Pad", "0 0 0 0 3 0 0 0 1 0", {{{1, 1, 1, 3}, {1, 2, 3}}}, {}, nullptr, {}, {},
         true},
        // Pads (1, 0) before and (0, 2) after [1,2]: a row of -1 above, two
        // columns of -1 at the right.
        {"padv2 in every dim with a constant", "PadV2", "2 1 0 0 2 0 -1", {{{1, 2}, {1, 2}}}, {}, nullptr, {{2, 4}},
         {{-1, -1, -1, -1, 1, 2, -1, -1}}},
        {"padv2 reflects", "PadV2", "1 2 1 1 0", {{{3}, {1, 2, 3}}}, {}, nullptr, {{6}}, {{3, 2, 1, 2, 3, 2}}},
        {"padv2 repeats the edge", "PadV2", "1 1 2 2 0", {{{3}, {1, 2, 3}}}, {}, nullptr, {{6}}, {{1, 1, 2, 3, 3, 3}}},
        {"padv2 repeats no edge of data of no element", "PadV2", "1 0 0 2 0", {{{0}, {}}}, {}, nullptr, {{0}}, {{}}},
        {"padv2 repeats the edge of an empty dim", "PadV2", "1 1 0 2 0", {{{0}, {}}}, {}, nullptr, {}, {}, true},
        {"padv2 pads from a constant over the record's", "PadV2", "1 5 5 0 0",
         {{{2}, {1, 2}}}, {Ints({2}, {0, 1})}, nullptr, {{3}}, {{1, 2, 0}}},
        {"padv2 fills int32 data by value", "PadV2", "1 1 0 0 2.5", {Ints({1}, {4})}, {}, nullptr, {{2}}, {{2, 4}}},
        {"padv2 pads past the rank", "PadV2", "2 1 1 1 1 0 0", {{{2}, {1, 2}}}, {}, nullptr, {}, {}, true},
        // ---- TopK and ArgMaxOrMin
        {"topk sorted", "TopK", "-1 1 1 2", {{{3}, {1, 3, 2}}}, {}, nullptr, {{2}, {2}}, {{3, 2}, {1, 2}}},
        {"topk unsorted comes weakest first", "TopK", "-1 1 0 2", {{{3}, {1, 3, 2}}}, {}, nullptr, {{2}, {2}},
         {{2, 3}, {2, 1}}},
        // Along axis 0 of [3,2]: columns (4, 0, 2) and (1, 5, 3); the smallest two.
        {"topk of the smallest along axis 0, k from a constant", "TopK", "0 0 1 -1", {{{3, 2}, {4, 1, 0, 5, 2, 3}}},
         {Ints({1}, {2})}, nullptr, {{2, 2}, {2, 2}}, {{0, 1, 2, 3}, {1, 0, 2, 2}}},
        {"topk with k past the extent keeps all", "TopK", "0 1 1 5", {Ints({3}, {-1, 7, 3})}, {}, nullptr, {{3}, {3}},
         {{7, 3, -1}, {1, 2, 0}}},
        {"topk with k 0", "TopK", "0 1 1 0", {{{3}, {1, 3, 2}}}, {}, nullptr, {{}, {}}, {}, true},
        {"argmax keeps the first of equal values", "ArgMaxOrMin", "1 -1 1 1", {{{2, 3}, {1, 3, 3, 2, 2, 0}}}, {},
         nullptr, {{2, 1}}, {{1, 0}}},
        {"argmin along axis 0 drops it", "ArgMaxOrMin", "0 0 0 0", {{{2, 2}, {1, 0, 0, 4}}}, {}, nullptr, {{2}},
         {{1, 0}}},
        {"argmax keeps a NaN at position 0", "ArgMaxOrMin", "1 0 0 0", {{{3}, {NAN, 5, 1}}}, {}, nullptr, {{}}, {{0}}},
        // ---- OneHot, Range and ConstantOfShape
        {"onehot appends the axis, values from a constant", "OneHot", "-1 -1 0 1", {Ints({2}, {0, 2})},
         {Ints({1}, {3}), {{2}, {-1, 5}}}, nullptr, {{2, 3}}, {{5, -1, -1, -1, -1, 5}}},
        // Axis 0 of [2]: the new axis first; -1 counts back from the depth,
        // 7 is past it and gives a column of off.
        {"onehot at axis 0, an index from the end and one past the depth", "OneHot", "0 3 0 1", {Ints({2}, {-1, 7})},
         {}, nullptr, {{3, 2}}, {{0, 0, 0, 0, 1, 0}}},
        {"onehot without values input is int32, the record's values truncated", "OneHot", "-1 2 0.5 2.5",
         {Ints({1}, {1})}, {}, nullptr, {{1, 2}}, {{0, 2}}},
        {"onehot of depth 0 is empty", "OneHot", "-1 0 0 1", {Ints({2}, {0, 1})}, {}, nullptr, {{2, 0}}, {{}}},
        {"onehot values of one element", "OneHot", "-1 -1 0 1", {Ints({1}, {0})}, {Ints({1}, {2}), {{1}, {1}}}, nullptr,
         {}, {}, true},
        // Kept: the int32 count rounds up, every start + i delta short of the limit.
        {"int32 range rounds its count up", "Range", "", {}, {Ints({1}, {0}), Ints({1}, {10}), Ints({1}, {3})},
         nullptr, {{4}}, {{0, 3, 6, 9}}},
        {"float range downward", "Range", "", {}, {{{}, {1}}, {{}, {-0.5}}, {{}, {-0.5}}}, nullptr, {{3}},
         {{1, 0.5, 0}}},
        {"a range whose delta moves away from the limit is empty", "Range", "", {},
         {Ints({1}, {5}), Ints({1}, {0}), Ints({1}, {1})}, nullptr, {{0}}, {{}}},
        {"a range delta of 0", "Range", "", {}, {{{1}, {0}}, {{1}, {1}}, {{1}, {0}}}, nullptr, {}, {}, true},
        {"constant of the shape of an input", "ConstantOfShape", "", {Ints({2}, {2, 1})}, {}, FloatValue(1.5f),
         {{2, 1}}, {{1.5, 1.5}}},
        {"constant of a negative extent", "ConstantOfShape", "", {Ints({1}, {-2})}, {}, FloatValue(1.5f), {}, {}, true},
    };
    for (const HandRow& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " (" + row.kind + ")");
        nimbo_test::ExpectHandOutcome(LayerOf(row), row.no_value, row.dims, row.values);
    }
}

// Which of equal values TopK keeps, and where, the kind leaves open: the
// kept value is determined, its position left open rather than picked, to
// be one of the positions holding that value.
TEST(ReferenceIndexTest, TopKOfEqualValuesAtTheBoundaryIsLeftOpen) {
    HandRow row{"", "TopK", "-1 1 1 1", {{{3}, {2, 1, 2}}}, {}, nullptr, {{1}, {1}}, {}};
    ReferenceRun run = RunRow(row);
    ASSERT_EQ(run.outcome, ReferenceOutcome::kComputed) << run.why;
    EXPECT_EQ(run.outputs.at("out0").values, std::vector<double>{2});
    EXPECT_TRUE(run.outputs.at("out0").open.empty());
    EXPECT_EQ(run.outputs.at("out1").open, std::vector<bool>{true});
    ASSERT_EQ(run.outputs.at("out1").draws.size(), 1u);
    EXPECT_EQ(run.outputs.at("out1").draws[0].elements, std::vector<size_t>{0});
    EXPECT_EQ(run.outputs.at("out1").draws[0].values, (std::vector<double>{0, 2}));
    row.fields = "-1 0 1 1";
    run = RunRow(row);
    ASSERT_EQ(run.outcome, ReferenceOutcome::kComputed) << run.why;
    EXPECT_EQ(run.outputs.at("out1").values, std::vector<double>{1}) << "the single smallest is no tie";
    EXPECT_TRUE(run.outputs.at("out1").open.empty());
}

// A row holds the CPU device wherever it makes the row's model: a Forward
// that fails there is a fault where the rule gives a value, as a wrong value
// is, and the device's to refuse where it gives none.
TEST(ReferenceIndexTest, AHandRowFailsACpuDeviceThatMakesTheModelThenFails) {
    const ReferenceRun computed = RunRow({"", "Gather", "0 0 0", {{{3}, {10, 20, 30}}, Ints({2}, {2, 0})}, {}, nullptr,
                                          {{2}}, {{30, 10}}});
    const ReferenceRun no_value = RunRow({"", "Gather", "0 0 0", {{{3}, {10, 20, 30}}, Ints({1}, {5})}, {}, nullptr,
                                          {{1}}, {{0}}});
    ASSERT_EQ(computed.outcome, ReferenceOutcome::kComputed) << computed.why;
    ASSERT_EQ(no_value.outcome, ReferenceOutcome::kNoValue) << no_value.why;
    nimbo_test::DeviceRun failed;
    failed.status = krni::Status(krni::KRNERR_LAYER_ERR, "acc dont support datatype");
    nimbo_test::DeviceRun right;
    right.outputs["out0"] = {30, 10};
    right.dims["out0"] = {2};
    EXPECT_NE(nimbo_test::HandRunFault(computed, failed), "");
    EXPECT_EQ(nimbo_test::HandRunFault(computed, right), "");
    EXPECT_EQ(nimbo_test::HandRunFault(no_value, failed), "");
    EXPECT_NE(nimbo_test::HandRunFault(no_value, right), "");
}

// A row's own run holds the device that makes its model so: one whose every
// forward fails (the spy device, standing in for the CPU device) fails the row.
TEST(ReferenceIndexTest, AHandRowOfADeviceThatMakesTheModelThenFailsFails) {
    const HandRow row{"", "Gather", "0 0 0", {{{3}, {10, 20, 30}}, Ints({2}, {2, 0})}, {}, nullptr, {{2}}, {{30, 10}}};
    nimbo_test::UseSpyDevice();
    nimbo_test::SpyHookFailures()["OnInstanceForwardBegin"] =
        krni::Status(krni::KRNERR_LAYER_ERR, "the test fails every forward");
    EXPECT_NONFATAL_FAILURE(
        nimbo_test::ExpectHandOutcome(LayerOf(row), false, row.dims, row.values, nimbo_test::kSpyDeviceType),
        "makes the model, then fails");
    nimbo_test::SpyHookFailures().clear();
}

}  // namespace
}  // namespace nimbo_reference_index_test
