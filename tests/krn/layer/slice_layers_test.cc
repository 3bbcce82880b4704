#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/layer/slice_rule.h"
#include "shape_inference_helper.h"

namespace krni {
namespace {

using testing_layers::Infer;
using testing_layers::Inferred;
using testing_layers::InferWith;

// Lists as the model stores them: innermost dim first.
std::shared_ptr<StrideSliceLayerParam> Slice(std::vector<int> begins, std::vector<int> ends, std::vector<int> strides) {
    auto param = std::make_shared<StrideSliceLayerParam>();
    param->begins = std::move(begins);
    param->ends = std::move(ends);
    param->strides = std::move(strides);
    return param;
}

TEST(SliceLayersTest, StrideSliceOverEveryDim) {
    struct Row {
        std::shared_ptr<StrideSliceLayerParam> param;
        DimsVector input;
        int code;
        DimsVector dims;
    };
    const Row rows[] = {
        {Slice({0, 1, 0, 0}, {0, 3, 0, 0}, {1, 1, 1, 1}), {1, 3, 8, 8}, KRN_OK, {1, 3, 2, 8}},
        {Slice({0, 0, 1, 0}, {0, 0, 3, 0}, {1, 1, 1, 1}), {1, 3, 8, 8}, KRN_OK, {1, 2, 8, 8}},
        {Slice({-2}, {0}, {1}), {5}, KRN_OK, {2}},
        {Slice({2}, {7}, {2}), {10}, KRN_OK, {3}},
        // An end past the dim is clamped to it.
        {Slice({2}, {70}, {2}), {10}, KRN_OK, {4}},
        {Slice({3}, {3}, {1}), {10}, KRNERR_PARAM_ERR, {}},
        {Slice({1}, {4}, {-1}), {10}, KRNERR_PARAM_ERR, {}},
        // The end lies after the begin: a negative stride's span holds none,
        // though (end - begin - 1) / stride truncated to 0 steps.
        {Slice({-1}, {100}, {-1}), {6}, KRNERR_PARAM_ERR, {}},
        {Slice({1}, {4}, {0}), {10}, KRNERR_PARAM_ERR, {}},
        {Slice({12}, {0}, {1}), {10}, KRNERR_PARAM_ERR, {}},
        // A begin before the axis is clamped to its start.
        {Slice({-12}, {0}, {1}), {10}, KRN_OK, {10}},
        {Slice({0, 0}, {0, 0}, {1, 1}), {10}, KRNERR_PARAM_ERR, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.param->begins) + " " + ::testing::PrintToString(row.input));
        ::testing::internal::CaptureStderr();
        const Inferred out = Infer(LAYER_STRIDED_SLICE, row.param, {row.input});
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.code, row.code);
        if (row.code == KRN_OK) {
            EXPECT_EQ(out.dims, row.dims);
        } else {
            EXPECT_TRUE(out.dims.empty());
        }
    }
}

TEST(SliceLayersTest, StrideSliceWithAReferenceShape) {
    auto param = Slice({1, 2}, {0, 0}, {1, 1});
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE, param, {{4, 6}, {2, 4}}).dims, (DimsVector{2, 4}));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE, param, {{4, 6}, {3, 4}}).code, KRNERR_PARAM_ERR);
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE, param, {{4, 6}, {2}}).code, KRNERR_PARAM_ERR);
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE, Slice({-1, 0}, {0, 0}, {1, 1}), {{4, 6}, {2, 2}}).code, KRNERR_PARAM_ERR);
    // The reference gives the extents, the record the steps: columns 1, 3, 5
    // and 7 of 6 leave the input.
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE, Slice({1, 0}, {0, 0}, {2, 1}), {{4, 6}, {2, 3}}).dims, (DimsVector{2, 3}));
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE, Slice({1, 0}, {0, 0}, {2, 1}), {{4, 6}, {2, 4}}).code, KRNERR_PARAM_ERR);
    ::testing::internal::GetCapturedStderr();
}

std::shared_ptr<StrideSliceV2LayerParam> SliceV2(std::vector<int> begins, std::vector<int> ends, std::vector<int> axes,
                                                 std::vector<int> strides) {
    auto param = std::make_shared<StrideSliceV2LayerParam>();
    param->begins = std::move(begins);
    param->ends = std::move(ends);
    param->axes = std::move(axes);
    param->strides = std::move(strides);
    return param;
}

TEST(SliceLayersTest, StrideSliceV2OverListedAxes) {
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE_V2, SliceV2({1}, {INT_MAX}, {-1}, {1}), {{2, 5}}).dims, (DimsVector{2, 4}));
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE_V2, SliceV2({-1}, {INT_MIN}, {0}, {-1}), {{5}}).dims, (DimsVector{5}));
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE_V2, SliceV2({0}, {2}, {0}, {0}), {{5}}).code, KRNERR_PARAM_ERR);

    // An empty slice fails in a normal run and passes in the folding run.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Infer(LAYER_STRIDED_SLICE_V2, SliceV2({2}, {2}, {0}, {1}), {{5}}).code, KRNERR_PARAM_ERR);
    nimbo_test::LayerHarness folding(LAYER_STRIDED_SLICE_V2, SliceV2({2}, {2}, {0}, {1}));
    folding.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    folding.AddInput({5});
    folding.AddOutput();
    EXPECT_EQ(folding.InferShapes(), KRN_OK);
    EXPECT_EQ(folding.output(0)->GetBlobDesc().dims, (DimsVector{0}));
    ::testing::internal::GetCapturedStderr();
}

TEST(SliceLayersTest, StrideSliceV2TakesConstantBegins) {
    for (DataType type : {DATA_TYPE_INT32, DATA_TYPE_INT64}) {
        auto param = SliceV2({0}, {INT_MAX}, {1}, {1});
        const Inferred out = InferWith(LAYER_STRIDED_SLICE_V2, param, {{2, 8}, {1}, {1}},
                                       [&](nimbo_test::LayerHarness& h) { h.AddConstant("input1", {1}, type, {5}); });
        EXPECT_EQ(out.dims, (DimsVector{2, 3})) << type;
        EXPECT_EQ(param->begins, (std::vector<int>{5}));
        EXPECT_EQ(param->ends, (std::vector<int>{INT_MAX}));
    }
    const Inferred refused =
        InferWith(LAYER_STRIDED_SLICE_V2, SliceV2({0}, {1}, {0}, {1}), {{2, 8}, {1}},
                  [](nimbo_test::LayerHarness& h) { h.AddConstant("input1", {1}, DATA_TYPE_FLOAT, {1}); });
    EXPECT_EQ(refused.code, KRNERR_PARAM_ERR);
}

// The positions each slice kind's walk (which the shape steps and every
// device's kernels read) takes along one axis, as Python slices a list:
// list(range(extent))[begin:end:stride]. A span of no position is refused.
// A negative stride's end before the axis once counted from the end and then
// was not clamped (2:-10:-1 over 4 took 8 positions, 5 of them before the
// input), and StridedSliceV2 clamped such a begin up to 0.
TEST(SliceLayersTest, BothSliceKindsTakeThePositionsOfTheOneRule) {
    // Which kinds a row holds: the first form reads an end of 0 as the end of
    // the axis, so its rows of end 0 are its own (Python's
    // [begin:extent:stride], which for a negative stride takes nothing), and
    // StridedSliceV2's rows of end 0 are Python's [begin:0:stride].
    enum Form { kBoth, kFirst, kSecond };
    const std::vector<int64_t> kNone;
    const struct {
        int extent;
        int begin;
        int end;
        int stride;
        std::vector<int64_t> positions;
        Form form;
    } rows[] = {
        // An axis of no element holds no position, whatever the bounds.
        {0, 0, 1, 1, kNone, kBoth},
        {0, -1, 1, 1, kNone, kBoth},
        {0, INT_MAX, INT_MIN, -1, kNone, kBoth},
        {0, INT_MIN, INT_MAX, 2, kNone, kBoth},
        // Axes of one and two elements, bounds far past either edge.
        {1, 0, 1, 1, {0}, kBoth},
        {1, -1, 1, 1, {0}, kBoth},
        {1, 0, INT_MAX, 3, {0}, kBoth},
        {1, INT_MIN, INT_MAX, 1, {0}, kBoth},
        {1, -1, INT_MIN, -1, {0}, kBoth},
        {1, 0, -2, -1, {0}, kBoth},
        {1, 1, 2, 1, kNone, kBoth},
        {1, 0, -1, 1, kNone, kBoth},
        {1, INT_MAX, INT_MIN, -2, {0}, kBoth},
        {2, 1, -3, -1, {1, 0}, kBoth},
        {2, -1, 2, 1, {1}, kBoth},
        {2, 0, 2, 2, {0}, kBoth},
        // Upward: bounds inside, at and past either edge, counted from the end
        // once, at the int limits; a stride longer than the span.
        {6, 0, 6, 1, {0, 1, 2, 3, 4, 5}, kBoth},
        {6, 1, 5, 2, {1, 3}, kBoth},
        {6, 1, 6, 3, {1, 4}, kBoth},
        {6, -6, 6, 1, {0, 1, 2, 3, 4, 5}, kBoth},
        {6, -7, 3, 1, {0, 1, 2}, kBoth},
        {6, INT_MIN, INT_MAX, 2, {0, 2, 4}, kBoth},
        {6, INT_MIN + 1, INT_MAX - 1, 3, {0, 3}, kBoth},
        {6, 5, 6, 1, {5}, kBoth},
        {6, 5, 7, 2, {5}, kBoth},
        {6, 6, 7, 1, kNone, kBoth},
        {6, 7, 10, 1, kNone, kBoth},
        {6, INT_MAX, INT_MAX, 1, kNone, kBoth},
        {6, 0, -1, 1, {0, 1, 2, 3, 4}, kBoth},
        {6, -3, -1, 1, {3, 4}, kBoth},
        {6, 2, -6, 1, kNone, kBoth},
        {6, 2, -7, 1, kNone, kBoth},
        {6, 2, INT_MIN, 1, kNone, kBoth},
        {6, 3, 3, 1, kNone, kBoth},
        {6, 4, 2, 1, kNone, kBoth},
        {6, -2, 4, 1, kNone, kBoth},
        {6, 0, 6, INT_MAX, {0}, kBoth},
        {6, 5, INT_MAX, INT_MAX, {5}, kBoth},
        {6, -1, 6, 2, {5}, kBoth},
        // Downward: a begin at or past the end starts at the last index, an
        // end before the axis takes index 0.
        {6, 5, -7, -1, {5, 4, 3, 2, 1, 0}, kBoth},
        {6, -1, INT_MIN, -1, {5, 4, 3, 2, 1, 0}, kBoth},
        {6, -1, INT_MIN + 1, -2, {5, 3, 1}, kBoth},
        {6, 5, -1, -1, kNone, kBoth},
        {6, 6, 2, -1, {5, 4, 3}, kBoth},
        {6, 7, 2, -2, {5, 3}, kBoth},
        {6, INT_MAX, -4, -3, {5}, kBoth},
        {6, INT_MAX, INT_MIN, -3, {5, 2}, kBoth},
        {6, 4, 1, -3, {4}, kBoth},
        {6, 0, -7, -1, {0}, kBoth},
        {6, 0, -6, -1, kNone, kBoth},
        {6, -6, -7, -1, {0}, kBoth},
        {6, -7, -8, -1, kNone, kBoth},
        {6, INT_MIN, INT_MIN, -1, kNone, kBoth},
        {6, 2, 4, -1, kNone, kBoth},
        {6, 3, 3, -2, kNone, kBoth},
        {6, 5, -7, INT_MIN, {5}, kBoth},
        {6, 2, INT_MIN, INT_MIN + 1, {2}, kBoth},
        {6, -1, -6, -2, {5, 3, 1}, kBoth},
        {6, -2, -5, -3, {4}, kBoth},
        // Steps of 3, and an axis of the largest int extent.
        {7, 0, 7, 3, {0, 3, 6}, kBoth},
        {7, 6, -8, -3, {6, 3, 0}, kBoth},
        {7, 1, 7, -3, kNone, kBoth},
        {INT_MAX, -1, INT_MIN, INT_MIN, {2147483646}, kBoth},
        {INT_MAX, INT_MAX - 2, INT_MAX, 1, {2147483645, 2147483646}, kBoth},
        {INT_MAX, INT_MIN + 1, 3, 2, {0, 2}, kBoth},
        // An end of 0 is index 0 to StridedSliceV2 ...
        {6, 3, 0, -1, {3, 2, 1}, kSecond},
        {6, -1, 0, -2, {5, 3, 1}, kSecond},
        {6, 2, 0, 1, kNone, kSecond},
        {6, 0, 0, 1, kNone, kSecond},
        {0, 0, 0, -1, kNone, kSecond},
        {7, -1, 0, -3, {6, 3}, kSecond},
        // ... and the end of the axis to the first form.
        {6, 2, 0, 1, {2, 3, 4, 5}, kFirst},
        {6, 0, 0, 1, {0, 1, 2, 3, 4, 5}, kFirst},
        {6, -2, 0, 1, {4, 5}, kFirst},
        {6, INT_MIN, 0, 2, {0, 2, 4}, kFirst},
        {6, 3, 0, -1, kNone, kFirst},
        {6, INT_MAX, 0, -1, kNone, kFirst},
        {0, 0, 0, 1, kNone, kFirst},
        {1, 0, 0, 1, {0}, kFirst},
        {6, 6, 0, 1, kNone, kFirst},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& row : rows) {
        for (bool first_form : {true, false}) {
            if (row.form == (first_form ? kSecond : kFirst)) {
                continue;
            }
            SCOPED_TRACE(std::string(first_form ? "StridedSlice " : "StridedSliceV2 ") + std::to_string(row.begin) +
                         ":" + std::to_string(row.end) + ":" + std::to_string(row.stride) + " over " +
                         std::to_string(row.extent));
            SliceWalk walk;
            Status status;
            if (first_form) {
                StrideSliceLayerParam param;
                param.begins = {row.begin};
                param.ends = {row.end};
                param.strides = {row.stride};
                status = StrideSliceWalk(param, {row.extent}, nullptr, &walk);
            } else {
                status = StrideSliceV2Walk(*SliceV2({row.begin}, {row.end}, {0}, {row.stride}), {row.extent}, &walk);
            }
            EXPECT_EQ(status == KRN_OK, !row.positions.empty()) << status.description();
            // Reading one position past the expected ones shows a walk that takes
            // more, without listing up to 2^31 of them.
            std::vector<int64_t> taken;
            for (size_t k = 0;
                 status == KRN_OK && k < static_cast<size_t>(walk.output_dims[0]) && k <= row.positions.size(); ++k) {
                taken.push_back(walk.begins[0] + static_cast<int64_t>(k) * walk.strides[0]);
            }
            EXPECT_EQ(taken, row.positions);
        }
    }
    ::testing::internal::GetCapturedStderr();
}

TEST(SliceLayersTest, PadGrowsWidthHeightAndChannels) {
    auto param = std::make_shared<PadLayerParam>();
    param->pads = {1, 2, 0, 1, 2, 2};
    EXPECT_EQ(Infer(LAYER_PAD, param, {{1, 3, 4, 4}}).dims, (DimsVector{1, 7, 5, 7}));

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Infer(LAYER_PAD, param, {{3, 4, 4}}).code, KRNERR_PARAM_ERR);
    // Absent amounts read as the most negative int.
    param->pads = {INT_MIN, INT_MIN, 0, 0, 0, 0};
    EXPECT_EQ(Infer(LAYER_PAD, param, {{1, 3, 4, 4}}).code, KRNERR_PARAM_ERR);
    param->pads = {INT_MAX, 1, 0, 0, 0, 0};
    EXPECT_EQ(Infer(LAYER_PAD, param, {{1, 3, 4, 4}}).code, KRNERR_PARAM_ERR);
    param->pads = {1, 1, 1, 1};
    EXPECT_EQ(Infer(LAYER_PAD, param, {{1, 3, 4, 4}}).code, KRNERR_PARAM_ERR);
    ::testing::internal::GetCapturedStderr();
}

// What no device pads by is refused by the pad layers' shape steps, for
// every device, when the instance is made or reshaped, naming the layer.
TEST(SliceLayersTest, PadKindsRefuseWhatNoDevicePads) {
    const auto record = [](std::vector<int> pads, int type) {
        auto param = std::make_shared<PadLayerParam>();
        param->pads = std::move(pads);
        param->pad_type = type;
        return param;
    };
    const struct {
        LayerType type;
        std::shared_ptr<PadLayerParam> param;
        DimsVector input;
        const char* refusal;  // null: OK
    } cases[] = {
        // A mirror adds at most extent - 1 along each padded dim, an edge any
        // amount; neither crops, and a constant pad may.
        {LAYER_PAD, record({2, 2, 2, 2, 0, 0}, 1), {1, 2, 3, 3}, nullptr},
        {LAYER_PAD, record({0, 3, 0, 0, 0, 0}, 1), {1, 2, 3, 3},
         "PadLayer layer: a reflect pad of 3 along the width reaches past the input's 3: a mirror without its edge "
         "adds at most 2"},
        {LAYER_PAD, record({0, 0, 4, 0, 0, 0}, 1), {1, 2, 4, 9},
         "PadLayer layer: a reflect pad of 4 along the height reaches past the input's 4: a mirror without its edge "
         "adds at most 3"},
        {LAYER_PAD, record({0, 0, 0, 0, 0, 2}, 1), {1, 2, 4, 4},
         "PadLayer layer: a reflect pad of 2 along the channels reaches past the input's 2: a mirror without its "
         "edge adds at most 1"},
        {LAYER_PAD, record({0, 0, 0, 0, 0, 0}, 1), {1, 2, 0, 3}, nullptr},
        {LAYER_PAD, record({5, 5, 5, 5, 0, 0}, 2), {1, 2, 1, 1}, nullptr},
        {LAYER_PAD, record({-1, 0, 0, 0, 0, 0}, 2), {1, 2, 3, 3},
         "PadLayer layer: an edge pad of -1 along the width crops, which only a constant pad does"},
        {LAYER_PAD, record({0, 0, 0, 0, 1, 0}, 2), {1, 2, 3, 3},
         "PadLayer layer: an edge pad along the channels is not supported"},
        {LAYER_PAD, record({-1, 0, 0, -1, 1, 0}, 0), {1, 2, 3, 3}, nullptr},
        {LAYER_PAD, record({0, 0, 0, 0, 0, 0}, 3), {1, 2, 3, 3},
         "PadLayer layer: pad type 3 is not supported (0 constant, 1 reflect, 2 edge)"},
        {LAYER_PAD, record({0, 0, 0, 0, 0, 0}, 0), {1, 2, 3, 3, 3},
         "PadLayer layer: an input of 5 dims is not supported: Pad pads 4-D inputs"},
        {LAYER_PADV2, record({0, 1, 2, 0, 1, 2}, 1), {2, 2, 3}, nullptr},
        {LAYER_PADV2, record({1, 0, 0, 0}, 1), {1, 4},
         "PadV2Layer layer: a reflect pad of 1 along dim 0 reaches past the input's 1: a mirror without its edge "
         "adds at most 0"},
        {LAYER_PADV2, record({0, 0, 0, -1}, 1), {2, 4},
         "PadV2Layer layer: a reflect pad of -1 along dim 1 crops, which only a constant pad does"},
        {LAYER_PADV2, record({0, 0, -1, 0}, 0), {2, 4}, nullptr},
        {LAYER_PADV2, record({0, 9, 0, 9}, 2), {2, 4}, nullptr},
        {LAYER_PADV2, record({0, 0}, -1), {2, 4},
         "PadV2Layer layer: pad type -1 is not supported (0 constant, 1 reflect, 2 edge)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << ::testing::PrintToString(c.param->pads) << " type "
                                          << c.param->pad_type);
        nimbo_test::LayerHarness h(c.type, c.param);
        h.AddInput(c.input);
        h.AddOutput();
        testing::internal::CaptureStderr();
        const Status status = h.InferShapes();
        testing::internal::GetCapturedStderr();
        if (!c.refusal) {
            EXPECT_EQ(status, KRN_OK) << status.description();
            continue;
        }
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.refusal);
        EXPECT_TRUE(h.output(0)->GetBlobDesc().dims.empty());
    }
}

TEST(SliceLayersTest, SplitVDerivesAnEvenSplitAfresh) {
    auto param = std::make_shared<SplitVLayerParam>();
    param->axis = -3;
    nimbo_test::LayerHarness harness(LAYER_SPLITV, param);
    harness.AddInput({1, 6, 2, 2});
    for (int i = 0; i < 3; ++i) {
        harness.AddOutput();
    }
    ASSERT_EQ(harness.InferShapes(), KRN_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(harness.output(i)->GetBlobDesc().dims, (DimsVector{1, 2, 2, 2}));
    }
    // Derived into the acc's record; the model's keeps what it gave.
    const auto* acc = static_cast<const SplitVLayerParam*>(harness.layer()->GetAccParam());
    EXPECT_EQ(acc->axis, 1);
    EXPECT_EQ(acc->slices, (std::vector<int>{2, 2, 2}));
    EXPECT_FALSE(acc->slices_specified);
    EXPECT_EQ(param->axis, -3);
    EXPECT_TRUE(param->slices.empty());
    harness.input(0)->GetBlobDesc().dims = {1, 9, 2, 2};
    ASSERT_EQ(harness.layer()->InferOutputShape(false), KRN_OK);
    EXPECT_EQ(harness.output(2)->GetBlobDesc().dims, (DimsVector{1, 3, 2, 2}));

    struct Row {
        std::vector<int> slices;
        int axis;
        int outputs;
        const char* message;
    };
    const Row rows[] = {
        {{}, 1, 2, "split evenly"},
        {{1, 2}, 1, 2, "SplitVLayer has invalid slices"},
        {{6, -1}, 1, 2, "SplitVLayer has invalid slices"},
        {{1, 2, 2}, 1, 2, "slices size != output blobs size"},
        {{5}, 3, 1, "axis is out of range"},
    };
    for (const Row& row : rows) {
        auto p = std::make_shared<SplitVLayerParam>();
        p->axis = row.axis;
        p->slices = row.slices;
        nimbo_test::LayerHarness h(LAYER_SPLITV, p);
        h.AddInput({5, 5, 5});
        for (int i = 0; i < row.outputs; ++i) {
            h.AddOutput();
        }
        const Status status = h.InferShapes();
        EXPECT_EQ(static_cast<int>(status), KRNERR_PARAM_ERR) << row.message;
        EXPECT_NE(status.message().find(row.message), std::string::npos) << status.message();
    }
}

TEST(SliceLayersTest, SqueezeRemovesNamedDimsOfOne) {
    struct Row {
        DimsVector input;
        std::vector<int> axes;
        int code;
        DimsVector dims;
    };
    const Row rows[] = {
        {{1, 3, 1, 5}, {0, 2}, KRN_OK, {3, 5}},
        {{1, 3, 1, 1}, {-1, -2}, KRN_OK, {1, 3}},
        {{1, 1, 3}, {-3, -2}, KRN_OK, {3}},
        {{2, 1, 3, 1}, {3, 1}, KRN_OK, {2, 3}},
        {{1, 3, 1, 5}, {}, KRN_OK, {1, 3, 1, 5}},
        {{1, 3, 1, 5}, {1}, KRNERR_PARAM_ERR, {}},
        {{1, 3, 1, 5}, {0, 0}, KRNERR_PARAM_ERR, {}},
        {{1, 3, 1, 5}, {4}, KRNERR_PARAM_ERR, {}},
        {{}, {}, KRNERR_PARAM_ERR, {}},
    };
    for (const Row& row : rows) {
        auto param = std::make_shared<SqueezeLayerParam>();
        param->axes = row.axes;
        const Inferred out = Infer(LAYER_SQUEEZE, param, {row.input});
        EXPECT_EQ(out.code, row.code) << ::testing::PrintToString(row.axes);
        if (row.code == KRN_OK) {
            EXPECT_EQ(out.dims, row.dims);
        }
    }
}

TEST(SliceLayersTest, SizeAndSplit) {
    nimbo_test::LayerHarness size(LAYER_SIZE);
    size.AddInput({2, 3});
    size.AddOutput();
    ASSERT_EQ(size.InferShapes(), KRN_OK);
    EXPECT_EQ(size.output(0)->GetBlobDesc().dims, (DimsVector{1}));
    EXPECT_EQ(size.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);

    nimbo_test::LayerHarness split(LAYER_SPLITING);
    split.AddInput({2, 3}, DATA_TYPE_HALF);
    for (int i = 0; i < 3; ++i) {
        split.AddOutput();
    }
    ASSERT_EQ(split.InferShapes(), KRN_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(split.output(i)->GetBlobDesc().dims, (DimsVector{2, 3}));
        EXPECT_EQ(split.output(i)->GetBlobDesc().data_type, DATA_TYPE_HALF);
    }
}

}  // namespace
}  // namespace krni
