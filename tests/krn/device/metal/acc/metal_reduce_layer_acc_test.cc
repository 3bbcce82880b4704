/*
 * Runs the Metal reduce layers against recording hooks and checks what they dispatch: kernel
 * names, the words of the parameter record, thread grids and the buffers that link two passes. The
 * reduced values themselves are not compared. Every test but the refusals builds a ReduceRun,
 * calls Init on its harness and then either Run, which yields the recorded dispatches, or Reshape.
 * The refusals call the acceleration without its layer, so that parameters the layer would
 * normalise or refuse still reach it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/layer_harness.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalLayerHarness;

// Axes pass through as given, so negative or empty lists reach the code under test unchanged.
std::shared_ptr<ReduceLayerParam> ReduceAxes(std::vector<int> axes, int keep_dims) {
    auto param = std::make_shared<ReduceLayerParam>();
    param->axes = std::move(axes);
    param->keep_dims = keep_dims;
    return param;
}

// One input of random values and one output on the harness that the base probe owns. The output
// gets no dims here; Init has to work them out from the input and the axes. The tests therefore
// call Init before they look at dispatches or the output handle.
struct ReduceRun : nimbo_test::MetalDispatchProbe {
    ReduceRun(LayerType type, std::shared_ptr<LayerParam> param, const DimsVector& dims)
        : MetalDispatchProbe(type, std::move(param)) {
        harness.AddInput(dims, DATA_TYPE_FLOAT,
                         nimbo_test::RandomFloats(static_cast<size_t>(DimsVectorUtils::Count(dims)), 9, 0.5f, 1.5f));
        harness.AddOutput();
    }
};

TEST(MetalReduceTest, KernelNamesByAxes) {
    struct Case {
        LayerType type;
        std::vector<int> axes;
        DimsVector dims;
        const char* kernel;
    };
    // The number in the kernel name is not always the axis given. Axis 4 of five dims shares the
    // axis 3 kernel, and -1 of four dims becomes 3. Two axes, or an empty list, select the
    // multi-axis kernel.
    const Case cases[] = {
        {LAYER_REDUCE_MIN, {1}, {1, 8, 4, 4}, "reduce_min_axis_1_common"},
        {LAYER_REDUCE_MIN, {0}, {2, 8, 4, 4}, "reduce_min_axis_0_common"},
        {LAYER_REDUCE_L1, {2}, {1, 8, 4, 4}, "reduce_l1_axis_2_common"},
        {LAYER_REDUCE_LOG_SUM, {3}, {1, 8, 4, 5}, "reduce_log_sum_axis_3_common"},
        {LAYER_REDUCE_PROD, {4}, {1, 3, 2, 4, 5}, "reduce_prod_axis_3_common"},
        {LAYER_REDUCE_SUM_SQUARE, {-1}, {1, 3, 2, 4}, "reduce_sum_square_axis_3_common"},
        {LAYER_REDUCE_SUM_SQUARE, {1, 2}, {1, 8, 4, 4}, "reduce_sum_square_multi_axis_common"},
        {LAYER_REDUCE_L1, {}, {1, 3, 4, 4}, "reduce_l1_multi_axis_common"},
    };
    for (const Case& c : cases) {
        // keep_dims is 1 throughout, so the output keeps the input's rank and one dispatch is
        // enough even for axes 0 and 1.
        ReduceRun run(c.type, ReduceAxes(c.axes, 1), c.dims);
        ASSERT_EQ(run.harness.Init(), KRN_OK) << c.kernel;
        const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
        ASSERT_EQ(dispatches.size(), 1u) << c.kernel;
        EXPECT_EQ(dispatches[0].kernel, c.kernel);
    }
}

TEST(MetalReduceTest, ChannelReductionWithoutKeepDimsSqueezesInASecondPass) {
    // Dropping axis 1 turns [1, 1, 4, 4] into [1, 4, 4], where the former height becomes the
    // channels. The values then fall into different quads, so the reduction cannot write the
    // output directly.
    ReduceRun squeezed(LAYER_REDUCE_MIN, ReduceAxes({1}, 0), {1, 8, 4, 4});
    ASSERT_EQ(squeezed.harness.Init(), KRN_OK);
    std::vector<mtl_standin::Dispatch> dispatches = squeezed.Run();
    ASSERT_EQ(dispatches.size(), 2u);
    EXPECT_EQ(dispatches[0].kernel, "reduce_min_axis_1_common");
    // Result [1, 1, 4, 4] in a private buffer: 16 positions of one quad of halves.
    const std::shared_ptr<MTLBuffer> intermediate = dispatches[0].buffers.at(1).buffer;
    ASSERT_TRUE(intermediate);
    EXPECT_EQ(intermediate->length(), 128u);
    EXPECT_EQ(intermediate->resourceOptions(), MTLResourceStorageModePrivate);
    // The first five words are the input's width 4, height 4, size 16, 2 slices and batch 1, and
    // the next five the same for the reduced shape with 1 slice. The 8 further on is the input's
    // channel count.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words(),
              (std::vector<int32_t>{4, 4, 16, 2, 1, 4, 4, 16, 1, 1, 1, 1, 8, 0, 0}));
    MTLSize grid = DispatchGrid(dispatches[0]);
    EXPECT_EQ(grid.width, 16u);
    EXPECT_EQ(grid.height, 1u);
    EXPECT_EQ(grid.depth, 1u);
    EXPECT_EQ(dispatches[1].kernel, "squeeze_common");
    // The second pass must read the very buffer the first one wrote, and only this pass writes the
    // layer's output.
    EXPECT_EQ(dispatches[1].buffers.at(0).buffer, intermediate);
    EXPECT_EQ(dispatches[1].buffers.at(1).buffer,
              mtl_standin::Bridge<MTLBuffer>(squeezed.harness.output(0)->GetHandle().base));
    // Six words per shape: width, height, size, slices, channels, batch. The input [1, 1, 4, 4]
    // gives 4, 4, 16, 1, 1, 1. The output [1, 4, 4] has its last dim as height and width 1, which
    // gives 1, 4, 4, 1, 4, 1.
    EXPECT_EQ(dispatches[1].buffers.at(2).Words(), (std::vector<int32_t>{4, 4, 16, 1, 1, 1, 1, 4, 4, 1, 4, 1}));
    grid = DispatchGrid(dispatches[1]);
    EXPECT_EQ(grid.width, 4u);
    EXPECT_EQ(grid.height, 1u);
    EXPECT_EQ(grid.depth, 1u);

    // With the dims kept, the result already has the output's layout, so the reduction writes the
    // output buffer itself and no squeeze follows.
    ReduceRun kept(LAYER_REDUCE_MIN, ReduceAxes({1}, 1), {1, 8, 4, 4});
    ASSERT_EQ(kept.harness.Init(), KRN_OK);
    dispatches = kept.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].buffers.at(1).buffer,
              mtl_standin::Bridge<MTLBuffer>(kept.harness.output(0)->GetHandle().base));
}

TEST(MetalReduceTest, MultiAxisRecord) {
    // Axes 2 and 3 lie behind the channels, so dropping them leaves every quad in place and one
    // pass is enough even without keep_dims.
    ReduceRun run(LAYER_REDUCE_PROD, ReduceAxes({2, 3}, 0), {1, 8, 4, 5});
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    // The last four words, 0, 0, 1, 1, flag the reduced axes 2 and 3, and the 20 before them
    // equals the 4 * 5 values folded into each result.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words(),
              (std::vector<int32_t>{5, 4, 20, 2, 1, 1, 1, 1, 2, 1, 1, 8, 0, 20, 0, 0, 1, 1}));
}

TEST(MetalReduceTest, FiveDimSingleAxesCarryTheFifthDim) {
    // The input's last two dims fold into one width, 4 * 5 = 20, with height 2 and size 40. The
    // kernel cannot tell 4 from 5 by that width alone, so the record ends with the fifth dim, 5.
    ReduceRun run(LAYER_REDUCE_L1, ReduceAxes({3}, 0), {2, 3, 2, 4, 5});
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "reduce_l1_axis_3_common");
    // Output [2, 3, 2, 5]: width 5, height 2.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words(),
              (std::vector<int32_t>{20, 2, 40, 1, 2, 5, 2, 10, 1, 2, 2, 3, 3, 3, 5}));
}

TEST(MetalReduceTest, RefusedParametersAndAxes) {
    struct Case {
        const char* name;
        std::shared_ptr<LayerParam> param;
        DimsVector dims;
        int code;
        const char* message;
    };
    // Four dims allow axes 0 to 3, so 4 is out of range, and -1 is refused because only the layer
    // resolves negative axes. Axis 3 in a multi-axis reduction is fine for four dims but refused
    // for five, and a single axis 3 is refused once there are six.
    const Case cases[] = {
        {"no reduce parameter", std::make_shared<LayerParam>(), {1, 4, 2, 2}, KRNERR_MODEL_ERR,
         "Error: layer param is invalid"},
        {"axis past the dims", ReduceAxes({4}, 1), {1, 4, 2, 2}, KRNERR_MODEL_ERR, "Error: layer param is invalid"},
        {"negative axis", ReduceAxes({-1}, 1), {1, 4, 2, 2}, KRNERR_MODEL_ERR, "Error: layer param is invalid"},
        {"multi axis with axis 4", ReduceAxes({2, 4}, 1), {1, 4, 2, 2, 3}, KRNERR_LAYER_ERR,
         "reduce multi axis above 3 not supported"},
        {"multi axis with axis 3 of five dims", ReduceAxes({2, 3}, 1), {1, 4, 2, 2, 3}, KRNERR_LAYER_ERR,
         "reduce multi axis above 3 not supported"},
        {"axis 3 of six dims", ReduceAxes({3}, 1), {1, 4, 2, 2, 3, 2}, KRNERR_LAYER_ERR,
         "reduce axis above 2 of more than five dims not supported"},
    };
    for (const Case& c : cases) {
        // The acceleration alone: the layer would normalise or refuse first.
        MetalLayerHarness blobs(LAYER_REDUCE_MIN);
        Blob* input = blobs.AddInput(c.dims, DATA_TYPE_FLOAT);
        Blob* output = blobs.AddOutput();
        // No layer runs to infer the output's shape, so it is filled in by hand.
        output->GetBlobDesc().dims = c.dims;
        testing::internal::CaptureStderr();
        const Status status = nimbo_test::RunAcc(LAYER_REDUCE_MIN, c.param.get(), nullptr, {input}, {output},
                                                 DEVICE_METAL);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.name;
        EXPECT_EQ(status.message(), c.message) << c.name;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        // The cast fails only for the bare LayerParam. That case must be refused while the
        // parameter buffer is built, which the log shows by naming the function.
        if (!dynamic_cast<ReduceLayerParam*>(c.param.get())) {
            EXPECT_NE(log.find("AllocateBufferParam"), std::string::npos) << log;
        }
    }
}

TEST(MetalReduceTest, AnIntermediateTheDeviceCannotMakeFailsReshape) {
    ReduceRun run(LAYER_REDUCE_SUM_SQUARE, ReduceAxes({0}, 0), {2, 8, 4, 4});
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    run.harness.SetInputDims(0, {2, 8, 16, 16});
    // The limit comes after Init and SetInputDims, so those still succeed and Reshape is the step
    // that meets it. The new intermediate [1, 8, 16, 16] takes 2 slices * 256 positions * 8 bytes
    // = 4096 bytes, far above 64.
    run.settings.SetMaxBufferLength(64);
    const Status status = run.harness.Reshape();
    EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
    EXPECT_EQ(status.message(), "Error: metal buffer allocation failed");
}

}  // namespace
}  // namespace krni
