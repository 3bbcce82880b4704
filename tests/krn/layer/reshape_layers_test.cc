/*
 * Checks shape inference for layers that rearrange, grow, join or resize dims. Most tests build a
 * parameter record, pass it with input dims to Infer, and compare the returned code and dims;
 * InferWith also takes a callback that adds constant inputs to the harness before inference. A
 * constant input can overwrite fields of the model's record, so several tests read the record
 * again afterwards. Where the log text or the full status message matters, stderr is captured or
 * the harness is driven directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/expand_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/interpreter/layer_param/unsqueeze_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/layer/concat_layer.h"
#include "krn/layer/expand_layer.h"
#include "shape_inference_helper.h"

namespace krni {
namespace {

using testing_layers::Infer;
using testing_layers::Inferred;
using testing_layers::InferWith;

// A num_axes of -1 lets the shape cover everything from axis on; a constant shape input replaces
// it with its own length.
std::shared_ptr<ReshapeLayerParam> ReshapeTo(std::vector<int> shape, int axis = 0) {
    auto param = std::make_shared<ReshapeLayerParam>();
    param->axis = axis;
    param->num_axes = -1;
    param->shape = std::move(shape);
    return param;
}

TEST(ReshapeLayersTest, ReshapeFollowsTheShapeList) {
    struct Row {
        std::vector<int> shape;
        int axis;
        int code;
        DimsVector dims;
    };
    // The input {2, 3, 4} holds 24 elements. A 0 copies the input extent at its position and a
    // single -1 takes what remains: {4, 0, -1} copies the 3, then 24 / (4 * 3) gives 2. Axis 1
    // keeps the leading 2 and reshapes the other 12. Two -1 entries have no unique answer, {5, 5}
    // and {2, 2} make 25 and 4 elements, and 5 does not divide 24.
    const Row rows[] = {
        {{0, -1}, 0, KRN_OK, {2, 12}},
        {{-1}, 0, KRN_OK, {24}},
        {{4, 0, -1}, 0, KRN_OK, {4, 3, 2}},
        {{-1}, 1, KRN_OK, {2, 12}},
        {{-1, -1}, 0, KRNERR_PARAM_ERR, {}},
        // The kernels copy the input's element count.
        {{5, 5}, 0, KRNERR_PARAM_ERR, {}},
        {{2, 2}, 0, KRNERR_PARAM_ERR, {}},
        {{5, -1}, 0, KRNERR_PARAM_ERR, {}},
        {{}, 0, KRNERR_PARAM_ERR, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.shape));
        ::testing::internal::CaptureStderr();
        const Inferred out = Infer(LAYER_RESHAPE, ReshapeTo(row.shape, row.axis), {{2, 3, 4}});
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.code, row.code);
        if (row.code == KRN_OK) {
            EXPECT_EQ(out.dims, row.dims);
        }
    }
}

TEST(ReshapeLayersTest, ReshapeTakesAConstantShapeOfEitherIntegerType) {
    for (DataType type : {DATA_TYPE_INT32, DATA_TYPE_INT64}) {
        // These four zeros cannot produce {1, 24}, so that result shows the constant {1, -1}
        // replaced them.
        auto param = ReshapeTo({0, 0, 0, 0});
        const Inferred out = InferWith(LAYER_RESHAPE, param, {{2, 3, 4}, {2}}, [&](nimbo_test::LayerHarness& h) {
            h.AddConstant("input1", {2}, type, {1, -1});
        });
        EXPECT_EQ(out.code, KRN_OK) << type;
        EXPECT_EQ(out.dims, (DimsVector{1, 24}));
        EXPECT_EQ(param->num_axes, 2);
    }
    // The same values stored as floats are refused: the type decides, not whether the numbers are
    // whole.
    const Inferred refused =
        InferWith(LAYER_RESHAPE, ReshapeTo({-1}), {{2, 3, 4}, {2}}, [](nimbo_test::LayerHarness& h) {
            h.AddConstant("input1", {2}, DATA_TYPE_FLOAT, {1, -1});
        });
    EXPECT_EQ(refused.code, KRNERR_PARAM_ERR);
}

TEST(ReshapeLayersTest, FlattenUnsqueezePermuteAndPixelShuffle) {
    // Flatten multiplies the extents before axis into one dim and the rest into another: axis 1
    // over {2, 3, 4, 5} gives 2 and 3 * 4 * 5 = 60. An axis equal to the rank is allowed and
    // leaves an empty product of 1 behind. A negative axis is refused here, not counted from the
    // end.
    for (auto [axis, code, dims] : std::vector<std::tuple<int, int, DimsVector>>{{0, KRN_OK, {1, 120}},
                                                                                 {1, KRN_OK, {2, 60}},
                                                                                 {4, KRN_OK, {120, 1}},
                                                                                 {5, KRNERR_PARAM_ERR, {}},
                                                                                 {-1, KRNERR_PARAM_ERR, {}}}) {
        auto param = std::make_shared<FlattenLayerParam>();
        param->axis = axis;
        ::testing::internal::CaptureStderr();
        const Inferred out = Infer(LAYER_FLATTEN, param, {{2, 3, 4, 5}});
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.code, code) << axis;
        if (code == KRN_OK) {
            EXPECT_EQ(out.dims, dims) << axis;
        }
    }

    // Axes are positions in the output, whose rank is the input rank plus the number of axes. For
    // {3, 4} and one axis that rank is 3, so -1 means position 2 and the range is -3 to 2. With
    // {0, 3} the rank is 4, which makes 3 valid.
    for (auto [axes, code, dims] :
         std::vector<std::tuple<std::vector<int>, int, DimsVector>>{{{0}, KRN_OK, {1, 3, 4}},
                                                                    {{-1}, KRN_OK, {3, 4, 1}},
                                                                    {{0, 3}, KRN_OK, {1, 3, 4, 1}},
                                                                    {{4}, KRNERR_PARAM_ERR, {}},
                                                                    {{-4}, KRNERR_PARAM_ERR, {}}}) {
        auto param = std::make_shared<UnsqueezeLayerParam>();
        param->axes = axes;
        const Inferred out = Infer(LAYER_UNSQUEEZE, param, {{3, 4}});
        EXPECT_EQ(out.code, code);
        if (code == KRN_OK) {
            EXPECT_EQ(out.dims, dims);
        }
    }

    // A short order list is completed with the missing axes in ascending order: {2} becomes {2, 0,
    // 1}, so {2, 3, 4} turns into {4, 2, 3}. The completed list is written to the model's record,
    // so orders is set again before each later run.
    auto permute = std::make_shared<PermuteLayerParam>();
    permute->orders = {2};
    EXPECT_EQ(Infer(LAYER_PERMUTE, permute, {{2, 3, 4}}).dims, (DimsVector{4, 2, 3}));
    EXPECT_EQ(permute->orders, (std::vector<int>{2, 0, 1}));
    // One list has more entries than the input has dims, the other names axis 5 of a rank 3 input.
    // Both are reported with the same message.
    for (std::vector<int> orders : {std::vector<int>{0, 1, 2, 3}, std::vector<int>{0, 5, 1}}) {
        permute->orders = orders;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Infer(LAYER_PERMUTE, permute, {{2, 3, 4}}).code, KRNERR_PARAM_ERR);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("Permute param got wrong size."), std::string::npos);
    }

    // The channels are divided by the factor squared, 8 / (2 * 2) = 2, and height and width are
    // multiplied by it, giving 6 and 10. The layer needs rank 4, and a factor of 0 is refused
    // since nothing can be divided by its square.
    auto shuffle = std::make_shared<PixelShuffleLayerParam>();
    shuffle->upscale_factor = 2;
    EXPECT_EQ(Infer(LAYER_PIXEL_SHUFFLE, shuffle, {{1, 8, 3, 5}}).dims, (DimsVector{1, 2, 6, 10}));
    EXPECT_EQ(Infer(LAYER_PIXEL_SHUFFLE, shuffle, {{8, 3, 5}}).code, KRNERR_PARAM_ERR);
    shuffle->upscale_factor = 0;
    EXPECT_EQ(Infer(LAYER_PIXEL_SHUFFLE, shuffle, {{1, 8, 3, 5}}).code, KRNERR_PARAM_ERR);

    // A channel shuffle keeps the dims; a group no kernel shuffles by, or no
    // shuffle record, is refused here rather than by the kernel at Forward.
    auto channels = std::make_shared<ShuffleLayerParam>();
    channels->group = 3;
    EXPECT_EQ(Infer(LAYER_SHUFFLE_CHANNEL, channels, {{1, 6, 2, 2}}).dims, (DimsVector{1, 6, 2, 2}));
    // 4 does not divide the 6 channels. -3 does divide them, so a divisibility test alone would
    // let it through; the group must also be positive.
    for (int group : {0, -3, 4}) {
        channels->group = group;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Infer(LAYER_SHUFFLE_CHANNEL, channels, {{1, 6, 2, 2}}).code, KRNERR_PARAM_ERR) << group;
        ::testing::internal::GetCapturedStderr();
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Infer(LAYER_SHUFFLE_CHANNEL, nullptr, {{1, 6, 2, 2}}).code, KRNERR_PARAM_ERR);
    ::testing::internal::GetCapturedStderr();
    // A record of another class.
    EXPECT_EQ(Infer(LAYER_FLATTEN, std::make_shared<PermuteLayerParam>(), {{2, 3}}).code, KRNERR_PARAM_ERR);
}

TEST(ReshapeLayersTest, ExpandBroadcastsOnlyExtentsOfOne) {
    struct Row {
        DimsVector input;
        std::vector<int> shape;
        int code;
        DimsVector dims;
    };
    // Shapes are aligned at their last dims. {3, 1} against {2, 1, 4} stretches the input's 1 to
    // 4, keeps its 3 over the requested 1, and gains a leading 2. {3} against {2, 1, 5} fails
    // because 3 and 5 differ and neither is 1.
    const Row rows[] = {
        {{3, 1}, {2, 1, 4}, KRN_OK, {2, 3, 4}}, {{2, 3}, {1, 3}, KRN_OK, {2, 3}},
        {{2, 3}, {5, 3}, KRN_OK, {2, 3}},       {{1}, {0}, KRN_OK, {1}},
        {{3}, {2, 1, 5}, KRNERR_PARAM_ERR, {}},
    };
    for (const Row& row : rows) {
        auto param = std::make_shared<ExpandLayerParam>();
        param->shape = row.shape;
        const Inferred out = Infer(LAYER_EXPAND, param, {row.input});
        EXPECT_EQ(out.code, row.code) << ::testing::PrintToString(row.input);
        if (row.code == KRN_OK) {
            EXPECT_EQ(out.dims, row.dims);
        }
    }
    // On failure the function still returns dims, so a caller must look at the status before using
    // them.
    Status status;
    EXPECT_EQ(ExpandOutputDims({3}, {2, 1, 5}, &status), (DimsVector{2, 1, 5}));
    EXPECT_EQ(status.message(), "expand param dims error");
}

TEST(ReshapeLayersTest, PadV2GrowsTheLeadingDims) {
    auto param = std::make_shared<PadLayerParam>();
    // The first half of pads goes before each dim and the second half after it: 4 + 1 + 1 = 6 and
    // 5 + 2 + 2 = 9. A shorter list covers the leading dims only, so {1, 2} turns the first extent
    // into 1 + 1 + 2 = 4. Ten entries describe five dims, one more than the input has.
    param->pads = {0, 0, 1, 2, 0, 0, 1, 2};
    EXPECT_EQ(Infer(LAYER_PADV2, param, {{1, 3, 4, 5}}).dims, (DimsVector{1, 3, 6, 9}));
    param->pads = {1, 2};
    EXPECT_EQ(Infer(LAYER_PADV2, param, {{1, 3, 4, 5}}).dims, (DimsVector{4, 3, 4, 5}));
    param->pads = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Infer(LAYER_PADV2, param, {{1, 3, 4, 5}}).code, KRNERR_PARAM_ERR);

    // The constant replaces the ten refused entries left in the record. 1099511627776 is 2 to the
    // power 40, which a float holds exactly; it is clamped to the largest int when stored. Adding
    // the input's extent of 1 would overflow, so the output extent is held at that same limit.
    const Inferred big = InferWith(LAYER_PADV2, param, {{1, 3, 4, 5}, {2}}, [](nimbo_test::LayerHarness& h) {
        h.AddConstant("input1", {2}, DATA_TYPE_INT64, {1099511627776.0f, 0});
    });
    EXPECT_EQ(param->pads, (std::vector<int>{2147483647, 0}));
    EXPECT_EQ(big.dims[0], 2147483647);
}

TEST(ReshapeLayersTest, ConcatChecksAxisAndShapes) {
    // For rank 3, -2 means axis 1, and the extents there add up: 2 + 3 = 5.
    auto param = std::make_shared<ConcatLayerParam>();
    param->axis = -2;
    EXPECT_EQ(Infer(LAYER_CONCAT, param, {{1, 2, 4}, {1, 3, 4}}).dims, (DimsVector{1, 5, 4}));
    // Normalised in the acc's record only.
    EXPECT_EQ(param->axis, -2);

    struct Row {
        int axis;
        DimsVector second;
        const char* message;
    };
    // The first row differs in the last extent, which is not the joined one. The valid axes of a
    // rank 3 input end at 2, so 3 is the first one refused.
    const Row rows[] = {
        {1, {1, 2, 5}, "inputs can not be concatenated with axis=1"},
        {3, {1, 3, 4}, "axis(3) is invalid"},
        {4, {1, 3, 4}, "axis(4) is invalid"},
    };
    for (const Row& row : rows) {
        param->axis = row.axis;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Infer(LAYER_CONCAT, param, {{1, 2, 4}, row.second}).code, KRNERR_PARAM_ERR);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(row.message), std::string::npos) << row.message;
    }
    // Extents may differ on the joined axis alone. A negative extent is refused even when both
    // inputs agree on it.
    EXPECT_TRUE(ConcatLayerCheckShape({1, 2}, {1, 3}, 1, true));
    EXPECT_FALSE(ConcatLayerCheckShape({1, -1}, {1, -1}, 0, true));
}

// One input of no dims (a reduction to a scalar) is a copy, along the axes of
// a one-element list; two scalars have no axis to be joined along.
TEST(ReshapeLayersTest, ConcatOfOneScalarIsACopy) {
    auto param = std::make_shared<ConcatLayerParam>();
    for (int axis : {0, -1}) {
        param->axis = axis;
        // Writing DimsVector{} passes one input that has no dims, not an empty list of inputs.
        const Inferred out = Infer(LAYER_CONCAT, param, {DimsVector{}});
        EXPECT_EQ(out.code, KRN_OK) << axis;
        EXPECT_EQ(out.dims, DimsVector{}) << axis;
    }
    // A single scalar is treated as rank 1, so -2 becomes -2 + 1 = -1, and the message shows that
    // shifted value. Axis 0, accepted for one scalar above, is refused once there are two.
    const struct {
        int axis;
        std::vector<DimsVector> inputs;
        const char* message;
    } refusals[] = {
        {1, {DimsVector{}}, "axis(1) is invalid"},
        {-2, {DimsVector{}}, "axis(-1) is invalid"},
        {0, {DimsVector{}, DimsVector{}}, "axis(0) is invalid"},
    };
    for (const auto& r : refusals) {
        param->axis = r.axis;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Infer(LAYER_CONCAT, param, r.inputs).code, KRNERR_PARAM_ERR) << r.axis;
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(r.message), std::string::npos) << r.message;
    }
}

// Scales and sizes are both listed width first, the reverse of their order in the dims. Mode 1 is
// nearest.
std::shared_ptr<UpsampleLayerParam> Upsample(std::vector<float> scales, std::vector<int> sizes = {}) {
    auto param = std::make_shared<UpsampleLayerParam>();
    param->mode = 1;
    param->scales = std::move(scales);
    param->sizes = std::move(sizes);
    return param;
}

TEST(ReshapeLayersTest, UpsampleByScalesOrSizes) {
    // Height is 10 * 1.5 = 15 and width is 20 * 2 = 40.
    EXPECT_EQ(Infer(LAYER_UPSAMPLE, Upsample({2.0f, 1.5f}), {{1, 3, 10, 20}}).dims, (DimsVector{1, 3, 15, 40}));
    // When both lists are present the sizes win: 33 is the width and 17 the height.
    auto sized = Upsample({2.0f, 1.5f}, {33, 17});
    sized->mode = 2;
    EXPECT_EQ(Infer(LAYER_UPSAMPLE, sized, {{1, 3, 10, 20}}).dims, (DimsVector{1, 3, 17, 33}));
    // No device resizes by another mode, to sizes either.
    auto sized_no_mode = Upsample({2.0f, 1.5f}, {33, 17});
    sized_no_mode->mode = 0;

    struct Refusal {
        std::shared_ptr<UpsampleLayerParam> param;
        DimsVector input;
        const char* message;
    };
    auto no_mode = Upsample({2.0f, 2.0f});
    no_mode->mode = 0;
    // A scale of 0.04 turns a height of 10 into 0.4, which leaves no whole row. Both scales and
    // sizes need an entry for width and for height, so a list of one is refused.
    const Refusal refusals[] = {
        {Upsample({0.04f, 0.04f}), {1, 3, 10, 20}, "UpsampleLayer has invalid output shape"},
        {no_mode, {1, 3, 10, 20}, "unsupport upsample type"},
        {sized_no_mode, {1, 3, 10, 20},
         "UpsampleLayer layer: resize mode 0 is not supported (1 nearest, 2 bilinear, 3 cubic)"},
        {Upsample({}), {1, 3, 10, 20}, "Upsample has no scale param"},
        {Upsample({2.0f}), {1, 3, 10, 20}, "UpsampleLayer has invalid output shape"},
        {Upsample({2.0f, 2.0f}, {5}), {1, 3, 10, 20}, "UpsampleLayer has invalid output shape"},
        {Upsample({2.0f, 2.0f}), {1, 3, 10}, "UpsampleLayer has invalid input dims"},
    };
    for (const Refusal& r : refusals) {
        nimbo_test::LayerHarness harness(LAYER_UPSAMPLE, r.param);
        harness.AddInput(r.input);
        harness.AddOutput();
        ::testing::internal::CaptureStderr();
        const Status status = harness.InferShapes();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(static_cast<int>(status), KRNERR_PARAM_ERR) << r.message;
        EXPECT_EQ(status.message(), r.message);
    }

    // The second member is the expected AlignsCorners answer as 0 or 1: -1 resolves to false for
    // scales {2, 2} and to true when the width shrinks by 0.5.
    for (auto [scales, settled] : std::vector<std::pair<std::vector<float>, int>>{{{2, 2}, 0}, {{0.5f, 2}, 1}}) {
        auto param = Upsample(scales);
        param->align_corners = -1;
        Infer(LAYER_UPSAMPLE, param, {{1, 3, 10, 20}});
        // The record keeps -1; the devices resolve it from the scales.
        EXPECT_EQ(param->align_corners, -1);
        EXPECT_EQ(AlignsCorners(*param), settled == 1);
    }
}

TEST(ReshapeLayersTest, UpsampleTakesConstantScalesAndSizes) {
    auto param = Upsample({});
    // A constant covers all four dims in their own order, {1, 1, 2, 3}, and the record keeps the
    // last two swapped to width first, {3, 2}. That gives 10 * 2 = 20 and 20 * 3 = 60.
    EXPECT_EQ(InferWith(LAYER_UPSAMPLE, param, {{1, 3, 10, 20}, {4}},
                        [](nimbo_test::LayerHarness& h) {
                            h.AddConstant("input1", {4}, DATA_TYPE_FLOAT, {1, 1, 2, 3});
                        })
                  .dims,
              (DimsVector{1, 3, 20, 60}));
    EXPECT_EQ(param->scales, (std::vector<float>{3, 2}));

    // Scales of 1 would keep 10 x 20, so the 7 x 9 result has to come from the constant sizes in
    // the fourth input.
    param = Upsample({1, 1});
    const Inferred sized =
        InferWith(LAYER_UPSAMPLE, param, {{1, 3, 10, 20}, {4}, {4}, {4}}, [](nimbo_test::LayerHarness& h) {
            h.AddConstant("input3", {4}, DATA_TYPE_INT64, {1, 3, 7, 9});
        });
    EXPECT_EQ(sized.dims, (DimsVector{1, 3, 7, 9}));
    EXPECT_EQ(param->sizes, (std::vector<int>{9, 7}));

    // Integer scales would read as garbage floats.
    ::testing::internal::CaptureStderr();
    const Inferred refused =
        InferWith(LAYER_UPSAMPLE, Upsample({}), {{1, 3, 10, 20}, {2}}, [](nimbo_test::LayerHarness& h) {
            h.AddConstant("input1", {2}, DATA_TYPE_INT32, {2, 2});
        });
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.code, KRNERR_PARAM_ERR);
    ::testing::internal::CaptureStderr();
    // One factor cannot serve both height and width, and the message reports the count it found.
    const Inferred one =
        InferWith(LAYER_UPSAMPLE, Upsample({}), {{1, 3, 10, 20}, {1}},
                  [](nimbo_test::LayerHarness& h) { h.AddConstant("input1", {1}, DATA_TYPE_FLOAT, {2}); });
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Upsample has invalid scales count:1"), std::string::npos);
    EXPECT_EQ(one.code, KRNERR_PARAM_ERR);
}

// In a constant folding run, inference marks the output with a flag instead of leaving its
// allocation to the usual path. Reshape sets the flag even though its input here is not a
// constant.
TEST(ReshapeLayersTest, FoldingRunAllocatesShapeDependentOutputsInForward) {
    nimbo_test::LayerHarness harness(LAYER_RESHAPE, ReshapeTo({-1}));
    harness.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    harness.AddInput({2, 3});
    harness.AddOutput();
    harness.InferShapes();
    EXPECT_TRUE(harness.output(0)->GetFlag() & DATA_FLAG_ALLOCATE_IN_FORWARD);

    // Unsqueeze only when its input is a constant.
    for (bool constant : {false, true}) {
        auto param = std::make_shared<UnsqueezeLayerParam>();
        param->axes = {0};
        nimbo_test::LayerHarness unsqueeze(LAYER_UNSQUEEZE, param);
        unsqueeze.runtime_mode = RUNTIME_MODE_CONST_FOLD;
        unsqueeze.AddInput({2});
        // The constant carries the name of the first input, so it supplies values for that blob
        // and does not add a second input.
        if (constant) {
            unsqueeze.AddConstant("input0", {2}, DATA_TYPE_FLOAT, {1, 2});
        }
        unsqueeze.AddOutput();
        unsqueeze.InferShapes();
        // Comparing the masked bit with 0 gives a bool that can be matched against constant,
        // whatever other flags are set.
        EXPECT_EQ((unsqueeze.output(0)->GetFlag() & DATA_FLAG_ALLOCATE_IN_FORWARD) != 0, constant);
    }
}

}  // namespace
}  // namespace krni
