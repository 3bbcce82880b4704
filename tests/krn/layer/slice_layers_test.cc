#include <gtest/gtest.h>

#include <algorithm>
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

// The positions a slice takes along an axis, listed as the rule states them:
// a negative begin or end counts from the end once; then both are clamped,
// to [0, extent] for a positive stride and to [-1, extent - 1] for a negative
// one; the positions run from begin by the stride strictly before end.
std::vector<int64_t> RulePositions(int64_t extent, int64_t begin, int64_t end, int64_t stride) {
    if (begin < 0) begin += extent;
    if (end < 0) end += extent;
    const int64_t low = stride > 0 ? 0 : -1;
    const int64_t high = stride > 0 ? extent : extent - 1;
    begin = std::min(std::max(begin, low), high);
    end = std::min(std::max(end, low), high);
    std::vector<int64_t> positions;
    for (int64_t p = begin; stride > 0 ? p < end : p > end; p += stride) positions.push_back(p);
    return positions;
}

// Both kinds' walks (which the shape steps and every device's kernels read)
// take the rule's positions over every small extent, bound and stride, and a
// span of no position is refused; the first form reads an end of 0 as the
// end of the axis. A negative stride's end before the axis once counted from
// the end and then not clamped (2:-10:-1 over 4 took 8 positions, 5 of them
// before the input), and StridedSliceV2 clamped such a begin up to 0.
TEST(SliceLayersTest, BothSliceKindsTakeThePositionsOfTheOneRule) {
    std::vector<int> bounds = {INT_MIN + 1, INT_MIN + 8, -20, 20, INT_MAX};
    for (int b = -7; b <= 7; ++b) bounds.push_back(b);
    std::string mismatch;
    ::testing::internal::CaptureStderr();
    for (int extent = 0; extent <= 6 && mismatch.empty(); ++extent) {
        for (int begin : bounds) {
            for (int end : bounds) {
                for (int stride : {1, -1, 2, -2, 3, -3}) {
                    for (bool first_form : {true, false}) {
                        const std::vector<int64_t> expected =
                            RulePositions(extent, begin, first_form && end == 0 ? extent : end, stride);
                        SliceWalk walk;
                        Status status;
                        if (first_form) {
                            StrideSliceLayerParam param;
                            param.begins = {begin};
                            param.ends = {end};
                            param.strides = {stride};
                            status = StrideSliceWalk(param, {extent}, nullptr, &walk);
                        } else {
                            status = StrideSliceV2Walk(*SliceV2({begin}, {end}, {0}, {stride}), {extent}, &walk);
                        }
                        // One position past the extent shows a walk that leaves the axis.
                        std::vector<int64_t> taken;
                        for (int k = 0; status == KRN_OK && k < walk.output_dims[0] && k <= extent; ++k) {
                            taken.push_back(walk.begins[0] + static_cast<int64_t>(k) * walk.strides[0]);
                        }
                        const bool agrees = taken == expected && (status == KRN_OK) != expected.empty();
                        if (!agrees && mismatch.empty()) {
                            mismatch = std::string(first_form ? "StridedSlice " : "StridedSliceV2 ") +
                                       std::to_string(begin) + ":" + std::to_string(end) + ":" +
                                       std::to_string(stride) + " over " + std::to_string(extent) + " takes " +
                                       ::testing::PrintToString(taken) + " (" + status.description() +
                                       "), the rule " + ::testing::PrintToString(expected);
                        }
                    }
                }
            }
        }
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(mismatch, "");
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
