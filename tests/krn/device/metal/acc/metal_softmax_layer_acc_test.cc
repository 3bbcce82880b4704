/*
 * Checks which kernel the Metal softmax and arg max/min accelerations choose for an axis and
 * shape, what they write in the parameter record, and which inputs they refuse. The dispatch tests
 * fill a harness through SoftmaxInput, call Init, run a probe and compare the dispatch it captured
 * with literal words and grid sizes. Type refusals change a blob's type between Init and Forward,
 * because Init settles the types. Axis refusals run the acceleration without its layer, on blobs
 * whose dims are set by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/layer_harness.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

// Softmax and arg max/min: kernel names, records, grids and refusals. Values
// are judged by the parity table.

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalDispatchProbe;
using nimbo_test::MetalLayerHarness;

// The axis is stored as given, negative or out of range, so that the tests can see who normalises
// or refuses it.
std::shared_ptr<SoftmaxLayerParam> SoftmaxAxis(int axis) {
    auto param = std::make_shared<SoftmaxLayerParam>();
    param->axis = axis;
    return param;
}

// The mode is passed through unchanged and comes out as the last word of the kernel's record.
std::shared_ptr<ArgMaxOrMinLayerParam> ArgAxis(int mode, int axis, int keep_dims) {
    auto param = std::make_shared<ArgMaxOrMinLayerParam>();
    param->mode = mode;
    param->axis = axis;
    param->keep_dims = keep_dims;
    return param;
}

// Adds one random input of the dims and one output. It has to run before Init, and the arg max/min
// tests use it too.
void SoftmaxInput(MetalLayerHarness& harness, const DimsVector& dims) {
    harness.AddInput(dims, DATA_TYPE_FLOAT,
                     nimbo_test::RandomFloats(static_cast<size_t>(DimsVectorUtils::Count(dims)), 13));
    harness.AddOutput();
}

TEST(MetalSoftmaxTest, KernelRecordAndGridByAxisAndChannels) {
    struct Case {
        int axis;
        DimsVector dims;
        const char* kernel;
        std::vector<int32_t> record;
        MTLSize grid;
    };
    // Along the channels the record is width, height, plane, quads, channels modulo 4 and batch.
    // Three channels fit one quad and get a kernel of their own, 8 leave a remainder of 0 and take
    // mode_0, and 6 leave 2 and take the common kernel. With five dims the last two fold into the
    // width, 2 x 2 = 4. Along axis 0 of {3, 5, 2, 2} the record is 5 channels, outer 1, inner 2
    // quads x 4 pixels = 8, and axis extent 3.
    const Case cases[] = {
        {1, {2, 3, 4, 5}, "softmax_axis_1_slice_1_channel_3", {5, 4, 20, 1, 3, 2}, MTLSizeMake(20, 1, 2)},
        {1, {1, 8, 4, 5}, "softmax_axis_1_common_mode_0", {5, 4, 20, 2, 0, 1}, MTLSizeMake(20, 1, 1)},
        {1, {1, 6, 3, 2, 2}, "softmax_axis_1_common", {4, 3, 12, 2, 2, 1}, MTLSizeMake(12, 1, 1)},
        // Quads of [2, 6, 4, 5]: outer 2 x 2 x 4, inner 1, axis 5.
        {-1, {2, 6, 4, 5}, "softmax_common", {6, 16, 1, 5, 0}, MTLSizeMake(1, 1, 16)},
        {0, {3, 5, 2, 2}, "softmax_common", {5, 1, 8, 3, 0}, MTLSizeMake(8, 1, 1)},
    };
    for (const Case& c : cases) {
        auto param = SoftmaxAxis(c.axis);
        MetalDispatchProbe probe(LAYER_SOFTMAX, param);
        SoftmaxInput(probe.harness, c.dims);
        ASSERT_EQ(probe.harness.Init(), KRN_OK) << c.kernel;
        const std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
        ASSERT_EQ(dispatches.size(), 1u) << c.kernel;
        EXPECT_EQ(dispatches[0].kernel, c.kernel);
        EXPECT_EQ(dispatches[0].buffers.at(2).Words(), c.record) << c.kernel;
        const MTLSize grid = DispatchGrid(dispatches[0]);
        EXPECT_EQ(grid.width, c.grid.width) << c.kernel;
        EXPECT_EQ(grid.height, c.grid.height) << c.kernel;
        EXPECT_EQ(grid.depth, c.grid.depth) << c.kernel;
        // The record is the model's: a reshape to another rank reads its axis.
        EXPECT_EQ(param->axis, c.axis);
        // The kernel for the other axes gets one more constant, the pixels in one channel plane:
        // 20 for {2, 6, 4, 5} and 4 for {3, 5, 2, 2}.
        if (c.axis != 1) {
            const int32_t plane = static_cast<int32_t>(DimsVectorUtils::Count(c.dims, 2));
            EXPECT_EQ(dispatches[0].buffers.at(3).Words(), std::vector<int32_t>{plane}) << c.kernel;
        }
    }
}

// Along any axis but the channels, the lanes past the channel count are
// written 0 as after every kernel, not the 1 / n a softmax of zeros gives.
TEST(MetalSoftmaxTest, PaddingLanesStayZeroAlongEveryAxis) {
    // No channel count here is a multiple of four, so each shape has padding in its last quad: 5
    // channels leave three unused lanes, 6 leave two, and 3 or 7 leave one.
    const struct {
        int axis;
        DimsVector dims;
    } cases[] = {{0, {3, 5, 2, 3}}, {2, {2, 5, 4, 3}}, {-1, {1, 6, 2, 5}},
                 {1, {2, 5, 2, 3}}, {0, {3, 3}},       {-1, {2, 7, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "axis " << c.axis << " " << ::testing::PrintToString(c.dims));
        MetalLayerHarness h(LAYER_SOFTMAX, SoftmaxAxis(c.axis));
        SoftmaxInput(h, c.dims);
        ASSERT_EQ(h.Init(), KRN_OK);
        nimbo_test::SetMetalPaddingLanes(h.input(0), 0.0f);
        // The output lanes start at 1, so a kernel that merely skipped them would be caught. The
        // input lanes are 0, the state in which a plain softmax would produce 1 / n.
        nimbo_test::SetMetalPaddingLanes(h.output(0), 1.0f);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> lanes = nimbo_test::MetalPaddingLanes(h.output(0));
        // Without padding lanes the comparison below would match two empty vectors and prove
        // nothing.
        ASSERT_FALSE(lanes.empty());
        EXPECT_EQ(lanes, std::vector<float>(lanes.size(), 0.0f));
    }
}

TEST(MetalSoftmaxTest, RefusalsEndTheEncoder) {
    // An int32 output: refused in Forward, the encoder ended (the harness's
    // forward-end hook could not commit otherwise) and a commit asked for.
    MetalLayerHarness typed(LAYER_SOFTMAX, SoftmaxAxis(1));
    SoftmaxInput(typed, {1, 4, 2, 2});
    ASSERT_EQ(typed.Init(), KRN_OK);
    // Changed after Init, so that the check in Forward is the one that meets it.
    typed.output(0)->GetBlobDesc().data_type = DATA_TYPE_INT32;
    testing::internal::CaptureStderr();
    Status status;
    const std::vector<mtl_standin::Dispatch> dispatches = typed.RecordForward(&status);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "data type is unsupported");
    // The number of the type goes to the log only; the status message leaves it out.
    EXPECT_NE(log.find("data type(3) is unsupported"), std::string::npos) << log;
    EXPECT_TRUE(dispatches.empty());
    // With the type put back, the same layer must run again, which shows that the refusal left the
    // context usable.
    typed.output(0)->GetBlobDesc().data_type = DATA_TYPE_HALF;
    EXPECT_EQ(typed.Forward(), KRN_OK);

    // An axis outside [-rank, rank) would wrap onto another axis: the layer
    // refuses it, and the acceleration alone too.
    for (int axis : {4, -5}) {
        auto param = SoftmaxAxis(axis);
        // This harness only makes the blobs and is never initialised. No layer infers the output
        // shape, so the dims are set by hand below.
        MetalLayerHarness blobs(LAYER_SOFTMAX);
        Blob* input = blobs.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT);
        Blob* output = blobs.AddOutput();
        output->GetBlobDesc().dims = {1, 4, 2, 2};
        testing::internal::CaptureStderr();
        status = nimbo_test::RunAcc(LAYER_SOFTMAX, param.get(), nullptr, {input}, {output}, DEVICE_METAL);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << axis;
        EXPECT_EQ(status.message(), "softmax axis is invalid") << axis;
        // A refused axis must also leave the caller's record unchanged.
        EXPECT_EQ(param->axis, axis);
    }
}

// The record's meaning depends on the kernel, so each axis kind is checked with its own shape.
TEST(MetalArgMaxOrMinTest, RecordGridAndKernelByAxis) {
    MetalDispatchProbe height(LAYER_ARG_MAX_OR_MIN, ArgAxis(1, 2, 1));
    SoftmaxInput(height.harness, {1, 6, 4, 5});
    ASSERT_EQ(height.harness.Init(), KRN_OK);
    EXPECT_EQ(height.harness.input(0)->GetBlobDesc().data_type, DATA_TYPE_HALF);
    EXPECT_EQ(height.harness.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    mtl_standin::Dispatch d = height.Run().at(0);
    EXPECT_EQ(d.kernel, "argmax_or_min_common");
    // Channels 6, outer 1 batch x 2 quads = 2, inner 5, axis extent 4 and mode 1. The grid is
    // inner x outer, so each thread walks the four rows by itself.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{6, 2, 5, 4, 1}));
    MTLSize grid = DispatchGrid(d);
    EXPECT_EQ(grid.width, 5u);
    EXPECT_EQ(grid.height, 2u);
    EXPECT_EQ(grid.depth, 1u);

    MetalDispatchProbe channels(LAYER_ARG_MAX_OR_MIN, ArgAxis(0, 1, 1));
    SoftmaxInput(channels.harness, {2, 6, 4, 5});
    ASSERT_EQ(channels.harness.Init(), KRN_OK);
    d = channels.Run().at(0);
    EXPECT_EQ(d.kernel, "argmax_or_min_channel");
    // Along the channels the order is 6 channels, batch 2, plane 4 x 5 = 20, 2 quads and mode 0.
    // The grid is plane x batch, with the quads left to the kernel's own loop.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{6, 2, 20, 2, 0}));
    grid = DispatchGrid(d);
    EXPECT_EQ(grid.width, 20u);
    EXPECT_EQ(grid.height, 2u);
}

// Three stages can refuse: Init for a shape the packed layout cannot hold, Forward for a wrong
// output type, and the acceleration by itself for a bad axis.
TEST(MetalArgMaxOrMinTest, Refusals) {
    // Axis 1 without keep-dims would move the packed quads: refused when made.
    MetalLayerHarness dropped(LAYER_ARG_MAX_OR_MIN, ArgAxis(1, 1, 0));
    SoftmaxInput(dropped, {1, 6, 4, 5});
    testing::internal::CaptureStderr();
    Status status = dropped.Init();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalArgMaxOrMinLayerAcc: axis<1 and keep_dims=0 not supported!");

    MetalLayerHarness typed(LAYER_ARG_MAX_OR_MIN, ArgAxis(1, 2, 1));
    SoftmaxInput(typed, {1, 6, 4, 5});
    ASSERT_EQ(typed.Init(), KRN_OK);
    // Indices are written as int32, so a half output set after Init has to be turned down in
    // Forward.
    typed.output(0)->GetBlobDesc().data_type = DATA_TYPE_HALF;
    status = typed.Forward();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalArgMaxOrMinLayerAcc: output DataType must be int32");

    // The acceleration alone: the layer normalises or refuses the axis first.
    for (int axis : {4, -1}) {
        MetalLayerHarness blobs(LAYER_ARG_MAX_OR_MIN);
        Blob* input = blobs.AddInput({1, 6, 4, 5}, DATA_TYPE_FLOAT);
        Blob* output = blobs.AddOutput();
        output->GetBlobDesc().dims = {1, 6, 4, 5};
        auto param = ArgAxis(1, axis, 1);
        status = nimbo_test::RunAcc(LAYER_ARG_MAX_OR_MIN, param.get(), nullptr, {input}, {output}, DEVICE_METAL);
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << axis;
        EXPECT_EQ(status.message(), "Error: arg max or min axis is invalid") << axis;
    }
}

}  // namespace
}  // namespace krni
