/*
 * Checks how the Metal concat, squeeze, unsqueeze and reshape layers pick a kernel, fill its
 * parameter record and size its grid. A test makes a harness with a layer parameter and hands it
 * to ShapeDispatches, which adds ramp inputs, runs Init and Forward and returns the recorded
 * dispatches. The harness stays with the caller, so the output's dims, type and values can be read
 * afterwards. Layers that only regroup values must return the ramp unchanged, whichever kernel
 * they took.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"
#include "krn/interpreter/layer_param/unsqueeze_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::LayerHarness;
using nimbo_test::MetalLayerHarness;

std::shared_ptr<LayerParam> MetalConcatOn(int axis) {
    auto param = std::make_shared<ConcatLayerParam>();
    param->axis = axis;
    return param;
}

// Param is SqueezeLayerParam or UnsqueezeLayerParam here; it only needs an axes member and
// LayerParam as a base.
template <typename Param>
std::shared_ptr<LayerParam> MetalAxesOf(std::vector<int> axes) {
    auto param = std::make_shared<Param>();
    param->axes = std::move(axes);
    return param;
}

std::shared_ptr<LayerParam> MetalReshapeOf(std::vector<int> shape, int reshape_type) {
    auto param = std::make_shared<ReshapeLayerParam>();
    // The size is read before the move, which may leave the vector empty.
    param->num_axes = static_cast<int>(shape.size());
    param->shape = std::move(shape);
    param->reshape_type = reshape_type;
    return param;
}

// Whole numbers from -40 to 56, repeating after 97 values. Both halves and INT32 hold them
// exactly, so outputs can be compared for equality.
std::vector<float> ShapeRamp(const DimsVector& dims) {
    std::vector<float> values(static_cast<size_t>(DimsVectorUtils::Count(dims)));
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(i % 97) - 40.0f;
    }
    return values;
}

// The layer on the inputs (ramp values), initialised and run once with
// groups of one thread; its dispatches, or none when a step failed.
std::vector<mtl_standin::Dispatch> ShapeDispatches(MetalLayerHarness& h, const std::vector<DimsVector>& inputs,
                                                   DataType data_type = DATA_TYPE_FLOAT) {
    mtl_standin::ScopedSettings settings;
    // The setting is scoped to this call, which is why Init and Forward both run in here.
    settings.SetThreadExecutionWidth(1);
    for (const DimsVector& dims : inputs) {
        h.AddInput(dims, data_type, ShapeRamp(dims));
    }
    h.AddOutput();
    // Recording starts before Init, so a dispatch made during Init would count too and upset the
    // sizes the callers expect.
    mtl_standin::ScopedRecorder recorder;
    const Status init = h.Init();
    EXPECT_EQ(init, KRN_OK) << init.message();
    // ASSERT macros cannot be used in a function that returns a value. The empty result makes the
    // caller's own ASSERT on the size stop the test instead.
    if (init != KRN_OK) {
        return {};
    }
    const Status forward = h.Forward();
    EXPECT_EQ(forward, KRN_OK) << forward.message();
    return recorder.dispatches();
}

void ExpectShapeGrid(const mtl_standin::Dispatch& dispatch, NSUInteger w, NSUInteger h, NSUInteger d) {
    const MTLSize grid = DispatchGrid(dispatch);
    EXPECT_EQ(grid.width, w) << dispatch.kernel;
    EXPECT_EQ(grid.height, h) << dispatch.kernel;
    EXPECT_EQ(grid.depth, d) << dispatch.kernel;
}

// For arguments of one word, such as an offset. An empty argument gives -1, which no expected
// offset, extent or channel count equals, so it fails the comparison instead of reading past the
// end.
int32_t MetalInlineWord(const mtl_standin::Dispatch& dispatch, NSUInteger index) {
    const std::vector<int32_t> words = dispatch.buffers.at(index).Words();
    return words.empty() ? -1 : words[0];
}

TEST(MetalConcatTest, TwoInputsAlongTheChannelsTakeOneDispatch) {
    MetalLayerHarness h(LAYER_CONCAT, MetalConcatOn(1));
    // Three and five channels meet inside a quad: the first output quad takes three lanes from one
    // input and one from the other. A single kernel that sees both inputs can fill it in one go.
    const std::vector<mtl_standin::Dispatch> d = ShapeDispatches(h, {{1, 3, 8, 8}, {1, 5, 8, 8}});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kernel, "concat_axis_1_common");
    // After two zeros come the size 64, then channels and slices of each input, 3 and 1, 5 and 2.
    // The output follows with size 64, 8 channels, 2 slices and batch 1. The grid covers the
    // output, 64 positions by 2 slices.
    EXPECT_EQ(d[0].buffers.at(3).Words(), (std::vector<int32_t>{0, 0, 64, 3, 1, 5, 2, 0, 0, 64, 8, 2, 1}));
    ExpectShapeGrid(d[0], 64, 2, 1);
    EXPECT_NE(d[0].buffers.at(1).buffer, nullptr);
    EXPECT_NE(d[0].buffers.at(2).buffer, nullptr);
}

TEST(MetalConcatTest, OtherwiseOneDispatchPerInput) {
    struct Case {
        int axis;
        std::vector<DimsVector> inputs;
        const char* kernel;
        // The output's extent split around the concat axis: what lies inside it, the axis itself,
        // what lies outside. Heights 4 and 6 at width 5 with 2 slices give 5, 10, 2. On axis 0 the
        // 2 slices * 6 positions form the inner 12. Along the channels the axis is counted in
        // slices, so 3 + 5 + 2 = 10 channels give 3.
        std::vector<int32_t> record;
        std::vector<MTLSize> grids;
        // Offsets add up the earlier inputs along the axis, and each extent is the input's own
        // share. For axis 1 the offsets count channels, 0, 3, 8, while the extents count slices,
        // 1, 2, 1, because an input may start in the middle of a quad.
        std::vector<int32_t> offsets, extents;
    };
    const Case cases[] = {
        {1,
         {{1, 3, 2, 2}, {1, 5, 2, 2}, {1, 2, 2, 2}},
         "concat_axis_1",
         {4, 3, 1},
         {MTLSizeMake(4, 1, 1), MTLSizeMake(4, 2, 1), MTLSizeMake(4, 1, 1)},
         {0, 3, 8},
         {1, 2, 1}},
        {2,
         {{1, 8, 4, 5}, {1, 8, 6, 5}},
         "concat_common",
         {5, 10, 2},
         {MTLSizeMake(5, 4, 2), MTLSizeMake(5, 6, 2)},
         {0, 4},
         {4, 6}},
        {0,
         {{1, 5, 2, 3}, {2, 5, 2, 3}},
         "concat_common",
         {12, 3, 1},
         {MTLSizeMake(12, 1, 1), MTLSizeMake(12, 2, 1)},
         {0, 1},
         {1, 2}},
    };
    for (const Case& c : cases) {
        MetalLayerHarness h(LAYER_CONCAT, MetalConcatOn(c.axis));
        const std::vector<mtl_standin::Dispatch> d = ShapeDispatches(h, c.inputs);
        ASSERT_EQ(d.size(), c.inputs.size()) << c.axis;
        for (size_t i = 0; i < d.size(); ++i) {
            EXPECT_EQ(d[i].kernel, c.kernel);
            EXPECT_EQ(d[i].buffers.at(2).Words(), c.record) << c.axis;
            ExpectShapeGrid(d[i], c.grids[i].width, c.grids[i].height, c.grids[i].depth);
            EXPECT_EQ(MetalInlineWord(d[i], 3), c.offsets[i]) << c.axis << " input " << i;
            EXPECT_EQ(MetalInlineWord(d[i], 4), c.extents[i]) << c.axis << " input " << i;
            // The channel count is passed for every axis, although only axis 1 joins along it.
            EXPECT_EQ(MetalInlineWord(d[i], 5), c.inputs[i][1]) << c.axis << " input " << i;
        }
    }
}

// One input, of any rank and a scalar of no dims included, is one dispatch
// of "concat_common" over every quad of the blob.
TEST(MetalConcatTest, OneInputIsOneCopyOfEveryQuad) {
    const struct {
        int axis;
        DimsVector dims;
        // Batch times slices times positions: [2, 5, 3] has 2 * 2 * 3 = 12. A scalar still fills
        // one quad, and -1 is accepted as its axis.
        int32_t quads;
    } cases[] = {
        {0, {}, 1},
        {-1, {}, 1},
        {1, {2, 5, 3}, 12},
        {3, {1, 3, 2, 2}, 4},
    };
    for (const auto& c : cases) {
        MetalLayerHarness h(LAYER_CONCAT, MetalConcatOn(c.axis));
        const std::vector<mtl_standin::Dispatch> d = ShapeDispatches(h, {c.dims});
        ASSERT_EQ(d.size(), 1u) << c.axis;
        EXPECT_EQ(d[0].kernel, "concat_common");
        EXPECT_EQ(d[0].buffers.at(2).Words(), (std::vector<int32_t>{c.quads, 1, 1})) << c.axis;
        ExpectShapeGrid(d[0], c.quads, 1, 1);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.dims);
        EXPECT_EQ(h.OutputValues(), ShapeRamp(c.dims)) << c.axis;
    }
}

// Axes that are all 2 or more leave batch and channels alone, so whole quads can be copied with
// permute_copy. An axis of 0 or 1 changes which dim is the channels, and squeeze_common has to
// regroup the lanes. INT32 blobs take the _int4 variant of either kernel.
TEST(MetalSqueezeTest, ModeByTheAxesAndTheElementSize) {
    struct Case {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        DimsVector dims;
        DataType data_type;
        const char* kernel;
        // The two kernels lay out their grids differently. The regrouping one runs size by slices
        // by batch, so [1, 16] gives 1 x 4 x 1. The copy runs width by height by slices of all
        // batches, so [2, 5, 3] gives 1 x 3 x 4, from 2 slices times 2 batches.
        MTLSize grid;
    };
    const Case cases[] = {
        {LAYER_SQUEEZE,
         MetalAxesOf<SqueezeLayerParam>({1}),
         {1, 1, 16},
         DATA_TYPE_FLOAT,
         "squeeze_common",
         MTLSizeMake(1, 4, 1)},
        {LAYER_SQUEEZE,
         MetalAxesOf<SqueezeLayerParam>({1}),
         {1, 1, 16},
         DATA_TYPE_INT32,
         "squeeze_common_int4",
         MTLSizeMake(1, 4, 1)},
        // -2 counts against the output's three dims: 1, the channels.
        {LAYER_SQUEEZE,
         MetalAxesOf<SqueezeLayerParam>({-2}),
         {1, 3, 1, 4},
         DATA_TYPE_FLOAT,
         "squeeze_common",
         MTLSizeMake(4, 1, 1)},
        {LAYER_UNSQUEEZE,
         MetalAxesOf<UnsqueezeLayerParam>({3}),
         {1, 8, 16},
         DATA_TYPE_FLOAT,
         "permute_copy",
         MTLSizeMake(1, 16, 2)},
        {LAYER_SQUEEZE,
         MetalAxesOf<SqueezeLayerParam>({2}),
         {2, 5, 1, 3},
         DATA_TYPE_INT32,
         "permute_copy_int4",
         MTLSizeMake(1, 3, 4)},
        // Counted against the output's rank every axis is 2 or more, but the
        // first one moves the channels: the order-keeping copy.
        {LAYER_UNSQUEEZE,
         MetalAxesOf<UnsqueezeLayerParam>({-2, 2, 3}),
         {5, 7},
         DATA_TYPE_FLOAT,
         "squeeze_common",
         MTLSizeMake(7, 1, 5)},
    };
    for (const Case& c : cases) {
        MetalLayerHarness h(c.type, c.param);
        const std::vector<mtl_standin::Dispatch> d = ShapeDispatches(h, {c.dims}, c.data_type);
        ASSERT_EQ(d.size(), 1u) << c.kernel;
        EXPECT_EQ(d[0].kernel, c.kernel);
        ExpectShapeGrid(d[0], c.grid.width, c.grid.height, c.grid.depth);
        const bool copy = std::string(c.kernel).find("permute_copy") == 0;
        // The record's length tells the two modes apart: 22 words for the copy, 12 for the
        // regrouping kernel.
        EXPECT_EQ(d[0].buffers.at(2).Words().size(), copy ? 22u : 12u) << c.kernel;
        // Float inputs are stored as halves on this device, so HALF is the type expected for them.
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type,
                  c.data_type == DATA_TYPE_INT32 ? DATA_TYPE_INT32 : DATA_TYPE_HALF);
        EXPECT_EQ(h.OutputValues(), ShapeRamp(c.dims)) << c.kernel;
    }
}

TEST(MetalSqueezeTest, CopyRecordKeepsItsReservedWordsZero) {
    MetalLayerHarness h(LAYER_UNSQUEEZE, MetalAxesOf<UnsqueezeLayerParam>({3}));
    const std::vector<mtl_standin::Dispatch> d = ShapeDispatches(h, {{1, 8, 16}});
    ASSERT_EQ(d.size(), 1u);
    std::vector<int32_t> expected(22, 0);
    // The input [1, 8, 16] reads as width 1, height 16, size 16 and 2 slices, and the output [1,
    // 8, 16, 1] gives the same four numbers from word 5 on. Eleven words are set here and the
    // other eleven must stay zero.
    const int32_t head[] = {1, 16, 16, 2, 1, 1, 16, 16, 2, 0, 1};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(d[0].buffers.at(2).Words(), expected);
}

TEST(MetalReshapeTest, KernelByTheReshapeType) {
    for (int type : {0, 1}) {
        MetalLayerHarness h(LAYER_RESHAPE, MetalReshapeOf({1, 5, 12}, type));
        const std::vector<mtl_standin::Dispatch> d = ShapeDispatches(h, {{1, 3, 4, 5}});
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].kernel, type == 0 ? "reshape_common_nchw" : "reshape_common_nhwc");
        // Width, height, size, slices and channels of the input [1, 3, 4, 5], the same five for
        // the output [1, 5, 12], then the batch. Both reshape types share this record, and only
        // the kernel name tells them apart.
        EXPECT_EQ(d[0].buffers.at(2).Words(), (std::vector<int32_t>{5, 4, 20, 1, 3, 1, 12, 12, 2, 5, 1}));
        ExpectShapeGrid(d[0], 12, 2, 1);
    }
    // The shape [1, 60] matches the 60 input values, so the type 2 is the only reason left to
    // refuse it.
    MetalLayerHarness refused(LAYER_RESHAPE, MetalReshapeOf({1, 60}, 2));
    refused.AddInput({1, 3, 4, 5});
    refused.AddOutput();
    testing::internal::CaptureStderr();
    const Status status = refused.Init();
    testing::internal::GetCapturedStderr();
    // The layer's shape step refuses it first, for every device.
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "ReshapeLayer layer: reshape type 2 is neither 0 nor 1");
}

}  // namespace
}  // namespace krni
