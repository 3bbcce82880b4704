/*
 * Runs pooling and upsampling layers on the Metal device and checks what they encode as well as
 * what they compute. Helpers build the layer parameters, and a probe holds a harness with one
 * input and one output. A test calls Init, which settles shapes and can refuse a parameter, and
 * then one Forward under a recorder. The recorded dispatch gives the kernel name, the thread grid
 * and the parameter record bound at buffer index 2. Other tests read output values back to pin
 * down NaN and padding behaviour, or expect a status and message where a parameter is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/layer_harness.h"
#include "support/metal_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalLayerHarness;
using nimbo_test::MetalWordFloat;

// Builds a square window with the same stride on both axes. Pads are in the order left, right,
// top, bottom: {1, 1, 0, 0} on a 7 x 7 input with kernel 3 and stride 2 gives width (7 + 2 - 3) /
// 2 + 1 = 4 and height (7 - 3) / 2 + 1 = 3. The declared kernels repeat the kernels, so the two
// agree from the start.
std::shared_ptr<PoolingLayerParam> SpatialPool(int pool_type, int kernel, int stride, std::vector<int> pads) {
    auto p = std::make_shared<PoolingLayerParam>();
    p->pool_type = pool_type;
    p->kernels = {kernel, kernel};
    p->kernels_declared = p->kernels;
    p->strides = {stride, stride};
    p->pads = std::move(pads);
    p->ceil_mode = 0;
    p->kernel_dim_indices = {-1, -1};
    return p;
}

// The sizes are given width first, then height, the reverse of the order in the NCHW input dims.
std::shared_ptr<UpsampleLayerParam> SpatialUpsample(int mode, int align_corners, int ow, int oh) {
    auto p = std::make_shared<UpsampleLayerParam>();
    p->mode = mode;
    p->align_corners = align_corners;
    p->sizes = {ow, oh};
    // The layer asks for scales too; the sizes decide.
    p->scales = {static_cast<float>(ow), static_cast<float>(oh)};
    return p;
}

// Leaves Init to the caller, so that a test can assert its status before it asks the base probe
// for the dispatches of a Forward.
struct SpatialRun : nimbo_test::MetalDispatchProbe {
    SpatialRun(LayerType type, std::shared_ptr<LayerParam> param, const DimsVector& dims)
        : MetalDispatchProbe(type, std::move(param)) {
        harness.AddInput(dims, DATA_TYPE_FLOAT);
        harness.AddOutput();
    }
};

TEST(MetalSpatialTest, PoolingPicksTheGlobalFormForAWholeUnpaddedWindow) {
    struct Case {
        int pool_type;
        std::vector<int> pads;
        const char* kernel;
        bool global;
    };
    // The window is 7 x 7 on a 7 x 7 input in each case, so the pads alone decide between the
    // forms. One padded side, on either axis, is enough to lose the global kernel.
    const Case cases[] = {
        {0, {0, 0, 0, 0}, "pooling_global_max", true},
        {1, {0, 0, 0, 0}, "pooling_global_average", true},
        {0, {1, 0, 0, 0}, "pooling_max", false},
        {1, {0, 0, 1, 0}, "pooling_avg", false},
    };
    for (const Case& c : cases) {
        SpatialRun run(LAYER_POOLING, SpatialPool(c.pool_type, 7, 1, c.pads), {1, 8, 7, 7});
        ASSERT_EQ(run.harness.Init(), KRN_OK) << c.kernel;
        const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
        ASSERT_EQ(dispatches.size(), 1u);
        EXPECT_EQ(dispatches[0].kernel, c.kernel);
        // Eight channels fill two slices of four, hence the two groups in depth. The other group
        // extents are checked as a product, since it matters only that both are 1.
        if (c.global) {
            // Two groups (one per slice) of 32 threads.
            EXPECT_EQ(dispatches[0].group_size.width, 32u);
            EXPECT_EQ(dispatches[0].group_size.height * dispatches[0].group_size.depth, 1u);
            EXPECT_EQ(dispatches[0].groups.width * dispatches[0].groups.height, 1u);
            EXPECT_EQ(dispatches[0].groups.depth, 2u);
        }
    }
}

TEST(MetalSpatialTest, PoolingRecordAndGrid) {
    // Batch 2 and five channels make the slice count (2) differ from the channel count, and
    // padding the width alone makes the output non-square, so swapped axes would show.
    SpatialRun run(LAYER_POOLING, SpatialPool(0, 3, 2, {1, 1, 0, 0}), {2, 5, 7, 7});
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
    // The record reads: input 7 wide, 7 high, 49 positions, 2 slices; output 4, 3, 12, 2; batch 2;
    // kernel 3, 3; stride 2, 2; pad 1 in x and 0 in y.
    ASSERT_EQ(dispatches.size(), 1u);
    // Output 4 wide (pad 1 both sides), 3 high.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words(),
              (std::vector<int32_t>{7, 7, 49, 2, 4, 3, 12, 2, 2, 3, 3, 2, 2, 1, 0}));
    const MTLSize grid = DispatchGrid(dispatches[0]);
    EXPECT_EQ(grid.width, 4u);
    EXPECT_EQ(grid.height, 3u);
    // The depth joins slices and batch: 2 slices x 2 items = 4.
    EXPECT_EQ(grid.depth, 4u);
}

TEST(MetalSpatialTest, PoolingWindowsOfNaNAndOfPaddingOnly) {
    // Max pooling keeps a NaN of its window; a window with no input pixel
    // (kernel 1 in a padding of 1) gives 0 for both kinds.
    const std::vector<float> input = {1.0f, NAN, 3.0f, 4.0f};
    for (int pool_type : {0, 1}) {
        MetalLayerHarness h(LAYER_POOLING, SpatialPool(pool_type, 1, 1, {1, 1, 1, 1}));
        h.AddInput({1, 1, 2, 2}, DATA_TYPE_FLOAT, input);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> out = h.OutputValues();
        // A 2 x 2 input padded by 1 on each side gives 4 x 4 outputs. The input pixels land at
        // indices 5, 6, 9 and 10, so the NaN is at 6, while 0 and 15 are corners made of padding
        // alone.
        ASSERT_EQ(out.size(), 16u);
        EXPECT_EQ(out[0], 0.0f) << pool_type;
        EXPECT_EQ(out[5], 1.0f) << pool_type;
        EXPECT_TRUE(std::isnan(out[6])) << pool_type;
        EXPECT_EQ(out[10], 4.0f) << pool_type;
        EXPECT_EQ(out[15], 0.0f) << pool_type;
        // The CPU device keeps the same rule.
        nimbo_test::ExpectDeviceMatchesNaive(DEVICE_METAL, LAYER_POOLING, SpatialPool(pool_type, 1, 1, {1, 1, 1, 1}),
                                             [&](nimbo_test::LayerHarness& n) {
                                                 n.AddInput({1, 1, 2, 2}, DATA_TYPE_FLOAT, input);
                                                 n.AddOutput();
                                             });
    }
    // A 2 x 2 window without pads covers the whole input, so this goes through the global max
    // kernel, which has to keep the NaN as well.
    MetalLayerHarness global(LAYER_POOLING, SpatialPool(0, 2, 1, {0, 0, 0, 0}));
    global.AddInput({1, 1, 2, 2}, DATA_TYPE_FLOAT, input);
    global.AddOutput();
    ASSERT_EQ(global.Init(), KRN_OK);
    ASSERT_EQ(global.Forward(), KRN_OK);
    ASSERT_EQ(global.OutputValues().size(), 1u);
    EXPECT_TRUE(std::isnan(global.OutputValues()[0]));
}

TEST(MetalSpatialTest, PoolTypeTwoIsRefusedByReshapeAndForward) {
    MetalLayerHarness h(LAYER_POOLING, SpatialPool(2, 2, 2, {0, 0, 0, 0}));
    h.AddInput({1, 4, 4, 4}, DATA_TYPE_FLOAT);
    h.AddOutput();
    testing::internal::CaptureStderr();
    Status status = h.Init();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: PoolingLayerParam pool_type unsupported");
    EXPECT_NE(log.find("Error: PoolingLayerParam pool_type unsupported"), std::string::npos) << log;

    // Accepted at Init, then changed: Forward refuses before encoding.
    MetalLayerHarness late(LAYER_POOLING, SpatialPool(0, 2, 2, {0, 0, 0, 0}));
    late.AddInput({1, 4, 4, 4}, DATA_TYPE_FLOAT);
    late.AddOutput();
    ASSERT_EQ(late.Init(), KRN_OK);
    // The change is made on the parameter the layer holds and after Init has passed, so that only
    // the check in Forward is left to catch it.
    dynamic_cast<PoolingLayerParam*>(late.layer()->GetAccParam())->pool_type = 2;
    mtl_standin::ScopedRecorder recorder;
    testing::internal::CaptureStderr();
    status = late.Forward();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: PoolingLayerParam pool_type unsupported");
    EXPECT_NE(log.find("pool_type unsupported"), std::string::npos) << log;
    EXPECT_TRUE(recorder.dispatches().empty());
}

TEST(MetalSpatialTest, UpsampleScalesAndKernels) {
    struct Case {
        int mode, align, iw, ow;
        const char* kernel;
        float scale_x;
    };
    // With align the scale is (in - 1) / (out - 1), so 4 to 8 gives 3 / 7; without it, in / out,
    // so 5 to 7 gives 5 / 7. For an output of one pixel the bilinear and cubic kernels take 0,
    // with or without align, which also avoids dividing by 0. Nearest ignores align and keeps in /
    // out, here 4 / 1 = 4.
    const Case cases[] = {
        {2, 1, 4, 8, "upsample_bilinear_align", 3.0f / 7.0f},
        {2, 0, 4, 8, "upsample_bilinear_noalign", 0.5f},
        {2, 1, 4, 1, "upsample_bilinear_align", 0.0f},
        {2, 0, 4, 1, "upsample_bilinear_noalign", 0.0f},
        {3, 1, 4, 1, "upsample_cubic_align", 0.0f},
        {3, 0, 5, 7, "upsample_cubic_noalign", 5.0f / 7.0f},
        {1, 0, 4, 1, "upsample_nearest", 4.0f},
        {1, 1, 3, 6, "upsample_nearest", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernel);
        SpatialRun run(LAYER_UPSAMPLE, SpatialUpsample(c.mode, c.align, c.ow, 6), {1, 5, 3, c.iw});
        ASSERT_EQ(run.harness.Init(), KRN_OK);
        const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
        ASSERT_EQ(dispatches.size(), 1u);
        EXPECT_EQ(dispatches[0].kernel, c.kernel);
        const std::vector<int32_t> words = dispatches[0].buffers.at(2).Words();
        ASSERT_EQ(words.size(), 11u);
        // Four input words, four output words and the batch. The slice count is 2 because five
        // channels need two slices. The two scales follow as floats stored in words 9 and 10.
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 9),
                  (std::vector<int32_t>{c.iw, 3, 3 * c.iw, 2, c.ow, 6, 6 * c.ow, 2, 1}));
        EXPECT_FLOAT_EQ(MetalWordFloat(words[9]), c.scale_x);
        // The height goes from 3 to 6 in every case: (3 - 1) / (6 - 1) = 2 / 5 with align, 3 / 6 =
        // 0.5 otherwise and for nearest.
        EXPECT_FLOAT_EQ(MetalWordFloat(words[10]), c.align && c.mode != 1 ? 2.0f / 5.0f : 0.5f);
        const MTLSize grid = DispatchGrid(dispatches[0]);
        EXPECT_EQ(grid.width, static_cast<NSUInteger>(c.ow));
        EXPECT_EQ(grid.height, 6u);
        EXPECT_EQ(grid.depth, 2u);
    }
}

// No device resizes by another mode: the layer refuses it when the instance
// is made, rather than the Metal Forward finding no kernel.
TEST(MetalSpatialTest, UpsampleOfAnotherModeIsRefusedWhenMade) {
    MetalLayerHarness h(LAYER_UPSAMPLE, SpatialUpsample(4, 0, 8, 8));
    h.AddInput({1, 4, 4, 4}, DATA_TYPE_FLOAT);
    h.AddOutput();
    // The log of the refusal is captured only to keep it out of the test output; the status
    // carries the message that is checked.
    testing::internal::CaptureStderr();
    const Status status = h.Init();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "UpsampleLayer layer: resize mode 4 is not supported (1 nearest, 2 bilinear, 3 cubic)");
}

}  // namespace
}  // namespace krni
