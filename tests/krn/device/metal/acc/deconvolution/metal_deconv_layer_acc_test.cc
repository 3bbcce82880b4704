/*
 * Checks how Metal deconvolutions split work into dispatches: the kernel chosen, the parameter
 * words, the buffer offsets and the grid. Most tests build a MetalConvRun, call Init and Forward,
 * then read the recorded dispatches, comparing offsets between them to find the step per item or
 * group. The rest call ComputeDeconvParam, the depthwise class or RunAcc directly to reach the
 * step arithmetic and the refusals.
 */
#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../convolution/metal_conv_test_kit.h"
#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_depthwise.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "platform/metal/mtl_buffer.h"

// Records, bindings and grids of the Metal deconvolutions (numbers are judged
// by the parity table).

namespace krni {
namespace {

using metal_conv_test::ConvCase;
using metal_conv_test::ExpectDispatchGrid;
using metal_conv_test::InlineWord;
using metal_conv_test::MetalConvRun;
using metal_conv_test::Words;

TEST(MetalDeconvLayerAccTest, TwoGroupsOfTwoToOneTakeOneDispatchPerItem) {
    MetalConvRun run(LAYER_DECONVOLUTION, ConvCase().In(4, 3, 4, 2).Out(2).Group(2).Stride(2, 2));
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 2u);
    for (const mtl_standin::Dispatch& d : run.dispatches) {
        EXPECT_EQ(d.kernel, "deconv_common_group_channel_in2_out1_group2");
        // Slot 5 carries the group index for the generic kernel; here one dispatch covers both
        // groups, so nothing is bound.
        EXPECT_EQ(d.buffers.count(5), 0u);
        // The dispatches differ by batch item, so both read the weights from the start.
        EXPECT_EQ(d.buffers.at(3).offset, 0u);
        // (3 - 1) x 2 + 3 = 7 rows, (4 - 1) x 2 + 3 = 9 columns.
        ExpectDispatchGrid(d, 9, 7, 1);
    }
    const std::vector<int32_t> r = Words(run.dispatches[0], 2);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(r[8], 1);
    EXPECT_EQ(r[11], 1);
    // GOIHW16: two groups of one 4 x 4 block per tap.
    EXPECT_EQ(run.dispatches[0].buffers.at(3).buffer->length(), 2u * 9 * 16 * 2);
    // One input item is 4 columns x 3 rows x 1 quad x 4 lanes x 2 bytes = 96 bytes.
    EXPECT_EQ(run.dispatches[1].buffers.at(0).offset - run.dispatches[0].buffers.at(0).offset, 4u * 3 * 1 * 4 * 2);
}

// Groups of 3 inputs and 2 outputs fill no whole quad, so each group gets its own dispatch and an
// index. The words expected at 4 and 9 equal 6 / 2 and 4 / 2.
TEST(MetalDeconvLayerAccTest, OtherGroupingsUseTheGroupIndex) {
    MetalConvRun run(LAYER_DECONVOLUTION, ConvCase().In(6, 3, 3).Out(4).Group(2).Stride(2, 2).Pads(1, 1, 1, 1));
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 2u);
    EXPECT_EQ(run.dispatches[0].kernel, "deconv_common_group_channel");
    const std::vector<int32_t> r = Words(run.dispatches[0], 2);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(r[4], 3);
    EXPECT_EQ(r[8], 1);
    EXPECT_EQ(r[9], 2);
    ExpectDispatchGrid(run.dispatches[0], 5, 5, 1);
    EXPECT_EQ(InlineWord(run.dispatches[1], 5), 1);
    // Group 1 starts after 2 x 3 x 9 = 54 weights at four bytes each, 216 in all; its bias starts
    // after two outputs at two bytes each.
    EXPECT_EQ(run.dispatches[1].buffers.at(3).offset, 4u * 2 * 9 * 3 * 1);
    EXPECT_EQ(run.dispatches[1].buffers.at(4).offset, 2u * 2);
    // Group 1 begins at channel 3, inside the first quad, so an offset can't select it. Both
    // dispatches bind the same input start and rely on the index.
    EXPECT_EQ(run.dispatches[1].buffers.at(0).offset, run.dispatches[0].buffers.at(0).offset);
}

// With 16 / 4 = 4 channels, each group is exactly one quad, so moving the buffer offsets selects
// the group.
TEST(MetalDeconvLayerAccTest, FourLaneGroupsStepAQuarterItem) {
    MetalConvRun run(LAYER_DECONVOLUTION, ConvCase().In(16, 3, 3).Out(16).Group(4).Kernel(4, 4).Stride(2, 2)
                                              .Pads(1, 1, 1, 1));
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 4u);
    EXPECT_EQ(run.dispatches[0].kernel, "deconv_common_group_channel_in4x_out4x");
    const std::vector<int32_t> r = Words(run.dispatches[0], 2);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(r[8], 1);
    // Sizes in bytes: 3 x 3 x 16 channels x 2 = 288 in, and 6 x 6 x 16 x 2 = 1152 out. Group 1
    // therefore reads from 72 and group 3 writes from 864.
    const NSUInteger in_item = 3 * 3 * 4 * 4 * 2, out_item = 6 * 6 * 4 * 4 * 2;
    EXPECT_EQ(run.dispatches[1].buffers.at(0).offset - run.dispatches[0].buffers.at(0).offset, in_item / 4);
    EXPECT_EQ(run.dispatches[3].buffers.at(1).offset - run.dispatches[0].buffers.at(1).offset, 3 * out_item / 4);
    // A group's weights are one 4 x 4 block of two-byte values for each of 16 taps, 512 bytes.
    EXPECT_EQ(run.dispatches[1].buffers.at(3).offset, 16u * 2 * 16);
    ExpectDispatchGrid(run.dispatches[0], 6, 6, 1);
}

// Input i and tap k land on output i x stride + k x dilation. Stepping k by stride / gcd and i
// back by dilation / gcd keeps the same output: for stride 4 and dilation 6, 2 taps x 6 = 3 inputs
// x 4.
TEST(MetalDeconvLayerAccTest, StepsBetweenReachingTaps) {
    struct Case {
        int stride, dilation, kernel_delta, input_delta;
    };
    const Case cases[] = {{2, 1, 2, 1}, {2, 2, 1, 1}, {3, 2, 3, 2}, {1, 1, 1, 1}, {4, 6, 2, 3}};
    for (const Case& c : cases) {
        MetalConvParams record = {};
        record.stride_x = c.stride;
        record.dilation_x = c.dilation;
        // The y axis gets the pair swapped, so its expected steps are swapped too and a mix-up of
        // the axes shows.
        record.stride_y = c.dilation;
        record.dilation_y = c.stride;
        ASSERT_EQ(MetalDeconvLayerCommon::ComputeDeconvParam(record), KRN_OK);
        EXPECT_EQ(record.kernel_delta_x, c.kernel_delta) << c.stride << "," << c.dilation;
        EXPECT_EQ(record.input_delta_x, c.input_delta) << c.stride << "," << c.dilation;
        EXPECT_EQ(record.kernel_delta_y, c.input_delta) << c.stride << "," << c.dilation;
        EXPECT_EQ(record.input_delta_y, c.kernel_delta) << c.stride << "," << c.dilation;
    }
    for (int bad : {0, -2}) {
        MetalConvParams record = {};
        // The other three values are valid, which leaves dilation_x as the sole cause of the
        // error.
        record.stride_x = record.stride_y = record.dilation_y = 1;
        record.dilation_x = bad;
        const Status status = MetalDeconvLayerCommon::ComputeDeconvParam(record);
        EXPECT_EQ(status, 0x1000);
        EXPECT_EQ(status.message(), "Error: ConvLayerParam is invalid");
    }
}

TEST(MetalDeconvLayerAccTest, DepthwiseLayersGetTheDepthwiseKernel) {
    MetalConvRun run(LAYER_DECONVOLUTION, ConvCase().In(5, 3, 4, 2).Out(5).Group(5).Stride(2, 2).Dilation(2, 2));
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 1u);
    EXPECT_EQ(run.dispatches[0].kernel, "deconv_depthwise");
    const std::vector<int32_t> r = Words(run.dispatches[0], 2);
    // The range is half-open and covers words 21 to 24. Stride 2 and dilation 2 share the factor
    // 2, so their steps reduce to 1 on both axes.
    EXPECT_EQ(std::vector<int32_t>(r.begin() + 21, r.begin() + 25), (std::vector<int32_t>{1, 1, 1, 1}));
    // Five channels round up to two quads.
    EXPECT_EQ(r[3], 2);
    EXPECT_EQ(r[4], 0);
    EXPECT_EQ(r[9], 0);
    // (3 - 1) x 2 + 5 = 9 rows, (4 - 1) x 2 + 5 = 11 columns, 2 items x 2 quads.
    ExpectDispatchGrid(run.dispatches[0], 11, 9, 4);
}

TEST(MetalDeconvLayerAccTest, DepthwiseRefusesAGroupOtherThanTheInputChannels) {
    // Group equal to the output channels only: the dispatcher takes the
    // common implementation; the depthwise one refuses to run it.
    const ConvCase shape = ConvCase().In(8, 3, 3).Out(4).Group(4).Stride(2, 2);
    MetalConvRun run(LAYER_DECONVOLUTION, shape);
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    // The braces hold a count and a value, meaning four copies of the name, one for each group.
    EXPECT_EQ(run.Kernels(), (std::vector<std::string>{4, "deconv_common_group_channel"}));

    // Built directly to bypass the dispatcher, borrowing the run's context and blobs, so `run`
    // must stay alive. Init is expected to accept the layer; the refusal comes from Forward.
    MetalDeconvLayerDepthwise depthwise;
    std::vector<Blob*> inputs = {run.h.input(0)}, outputs = {run.h.output(0)};
    ASSERT_EQ(depthwise.Init(run.h.context(), run.param.get(), run.resource.get(), inputs, outputs), KRN_OK);
    const Status status = depthwise.Forward(inputs, outputs);
    EXPECT_EQ(status, 0x3000);
    EXPECT_EQ(status.message(), "group is not supported");
}

TEST(MetalDeconvLayerAccTest, InvalidLayersAreRefusedAtInit) {
    const ConvCase shape = ConvCase().In(4, 3, 3).Out(4).Stride(2, 2);
    for (int stride : {0, -1}) {
        auto param = arm_conv_test::MakeConvParam(shape);
        // Only the first stride is bad. The 7 x 7 output is what stride 2 would give, (3 - 1) x 2
        // + 3, so the blob dims fit the unmodified shape.
        param->strides = {stride, 2};
        auto resource = metal_conv_test::MakeConvResource(shape, true);
        nimbo_test::BlobFactory blobs;
        Blob* input = blobs.Make({1, 4, 3, 3});
        Blob* output = blobs.Make({1, 4, 7, 7});
        const Status status =
            nimbo_test::RunAcc(LAYER_DECONVOLUTION, param.get(), resource.get(), {input}, {output}, DEVICE_METAL);
        EXPECT_EQ(status, 0x1000) << stride;
        EXPECT_EQ(status.message(), "Error: ConvLayerParam is invalid");
    }
}

}  // namespace
}  // namespace krni
