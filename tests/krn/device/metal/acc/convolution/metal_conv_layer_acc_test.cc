/*
 * Checks how Metal convolution, deconvolution and inner product layers are set up and dispatched:
 * which kernels are chosen, what parameter words and buffer offsets they receive, and how large
 * the grids are. A test describes a shape as a ConvCase, hands it to a MetalConvRun, calls Init
 * and then Forward, and reads the recorded dispatches. Init already covers the first reshape, so
 * allocation failures and invalid layers surface there, before Forward. In the common kernels,
 * slot 0 is the input, 1 the output, 2 the parameter record, 3 the weights, 4 the bias and 5 the
 * group index. Channels are stored in quads of four half floats, which explains the rounding to
 * four and the factor of two bytes in the expected sizes.
 */
#include "krn/device/metal/acc/convolution/metal_conv_layer_acc.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/acc/convolution/metal_conv_layer_1x1.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_depthwise.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_winograd.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/utils/raw_buffer.h"
#include "metal_conv_test_kit.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "krn/utils/half.h"
#include "support/metal_test_kernels.h"
#include "support/ncnn_net.h"
#include "support/scratch_dir.h"

// Records, bindings and grids of the Metal convolution family (numbers are
// judged by the parity table).

namespace krni {
namespace {

using metal_conv_test::ConvCase;
using metal_conv_test::ExpectDispatchGrid;
using metal_conv_test::InlineWord;
using metal_conv_test::MetalConvRun;
using metal_conv_test::Words;

// Listed in dispatch order: source transform, multiplication, destination transform. Tests compare
// it as a whole vector, so a missing, extra or reordered pass fails too.
const std::vector<std::string> kWinogradKernels = {"winograd_transform_source2_3_1", "matmul4x4",
                                            "winograd_transform_dest2_3_1"};

// The kernels one Forward of the case dispatches.
std::vector<std::string> ConvKernelsOf(const ConvCase& c) {
    // Each call builds its own run, so no choice carries over from an earlier case. The checks are
    // EXPECT because gtest's ASSERT macros return without a value and can't be used in a function
    // that returns one.
    MetalConvRun run(LAYER_CONVOLUTION, c);
    EXPECT_EQ(run.Init(), KRN_OK) << c.Name();
    EXPECT_EQ(run.Forward(), KRN_OK) << c.Name();
    return run.Kernels();
}

// The shapes are picked to satisfy more than one rule or to miss one narrowly, which pins the
// order of the choice as well as the result.
TEST(MetalConvLayerAccTest, ChoosesDepthwiseThen1x1ThenWinogradThenCommon) {
    struct Case {
        ConvCase shape;
        std::vector<std::string> kernels;
    };
    // With 3 inputs the Winograd score is round4(3) x round4(48) = 4 x 48 = 192, too low, so the
    // common kernel runs. One channel with group 1 counts as depthwise because the group equals
    // both channel counts. The 1x1 kernel with group 4 on 4 channels fits depthwise and pointwise
    // alike, and depthwise wins. Pads are given as top, bottom, left, right, so the last two cases
    // differ in whether the left one is set.
    const Case cases[] = {
        // round4(48)^2 = 2304: a square input passes the Winograd test.
        {ConvCase().In(48, 6, 6).Out(48).Pads(1, 1, 1, 1), kWinogradKernels},
        {ConvCase().In(3, 6, 6).Out(48).Pads(1, 1, 1, 1), {"convolution_common_4x"}},
        {ConvCase().In(8, 5, 5).Out(8).Group(8).Pads(1, 1, 1, 1), {"convolution_depthwise"}},
        {ConvCase().In(1, 5, 5).Out(1).Group(1), {"convolution_depthwise"}},
        {ConvCase().In(4, 5, 5).Out(4).Group(4).Kernel(1, 1), {"convolution_depthwise"}},
        {ConvCase().In(8, 5, 5).Out(12).Kernel(1, 1), {"convolution_1x1_4x"}},
        // Only the left pad decides.
        {ConvCase().In(8, 5, 5).Out(12).Kernel(1, 1).Pads(0, 0, 1, 0), {"convolution_common_4x"}},
        {ConvCase().In(8, 5, 5).Out(12).Kernel(1, 1).Pads(0, 1, 0, 1), {"convolution_1x1_4x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvKernelsOf(c.shape), c.kernels) << c.shape.Name();
    }
}

// Asks the selection functions directly, without Init or a device run, so shapes far too large to
// execute can be tried.
TEST(MetalConvLayerAccTest, WinogradTestsInSixtyFourBits) {
    nimbo_test::BlobFactory blobs;
    // Only the dims are filled in, which is all the choice is given to work with here. Backing the
    // 1024 x 2048 x 2048 case with floats would take 16 GiB.
    auto blob = [&](const DimsVector& dims) {
        Blob* b = blobs.MakeEmpty("b");
        b->GetBlobDesc().dims = dims;
        return std::vector<Blob*>{b};
    };
    // The output blob reuses the input's height and width whatever the stride or dilation. The
    // stride 2 case therefore has the same dims as the passing one, and its refusal must come from
    // the stride itself.
    auto preferred = [&](const ConvCase& c) {
        return MetalConvLayerWinograd::isPrefered(arm_conv_test::MakeConvParam(c).get(),
                                                  blob({c.n, c.ic, c.ih, c.iw}), blob({c.n, c.oc, c.ih, c.iw}));
    };
    // With a square input the score is the product of the channel counts: 64 x 64 = 4096 passes
    // and 16 x 16 = 256 does not. The next three keep the passing shape and change one parameter
    // each.
    EXPECT_TRUE(preferred(ConvCase().In(64, 56, 56).Out(64)));
    EXPECT_FALSE(preferred(ConvCase().In(16, 56, 56).Out(16)));
    EXPECT_FALSE(preferred(ConvCase().In(64, 56, 56).Out(64).Stride(2, 2)));
    EXPECT_FALSE(preferred(ConvCase().In(64, 56, 56).Out(64).Dilation(2, 2)));
    EXPECT_FALSE(preferred(ConvCase().In(64, 56, 56).Out(64).Group(2)));
    // 2048 x 1024 x 1024 is 2^31: past 32 bits, still preferred.
    EXPECT_TRUE(preferred(ConvCase().In(1024, 2048, 2048).Out(1024)));
    // The score divides by the width, so a width of zero has to give false instead of a division
    // by zero.
    EXPECT_FALSE(preferred(ConvCase().In(64, 56, 0).Out(64)));
    // A null parameter must give false even with usable blobs, and the 1x1 test must also cope
    // with empty blob lists.
    EXPECT_FALSE(MetalConvLayerWinograd::isPrefered(nullptr, blob({1, 64, 56, 56}), blob({1, 64, 56, 56})));
    EXPECT_FALSE(MetalConvLayer1x1::isPrefered(nullptr, {}, {}));
    EXPECT_FALSE(MetalConvLayerDepthwise::isPrefered(nullptr, blob({1, 4, 2, 2}), blob({1, 4, 2, 2})));
}

// A layer that started with Winograd keeps it for shapes that would not have earned it, while a
// common layer is re-examined on Reshape and can be upgraded.
TEST(MetalConvLayerAccTest, ReshapeSwitchesUpToWinogradAndNeverBack) {
    MetalConvRun winograd(LAYER_CONVOLUTION, ConvCase().In(48, 6, 6).Out(48).Pads(1, 1, 1, 1));
    ASSERT_EQ(winograd.Init(), KRN_OK);
    // 1 x 2304 / 64 is below the threshold.
    ASSERT_EQ(winograd.Reshape({1, 48, 1, 64}), KRN_OK);
    // The kernel list is unchanged although a fresh layer of this shape would take the common
    // path, as the second half of the test shows.
    ASSERT_EQ(winograd.Forward(), KRN_OK);
    EXPECT_EQ(winograd.Kernels(), kWinogradKernels);

    // The same 1 x 64 shape, now at Init: 2304 x 1 / 64 = 36, so the layer starts out common. The
    // later 6 x 6 shape brings the score back to 2304.
    MetalConvRun common(LAYER_CONVOLUTION, ConvCase().In(48, 1, 64).Out(48).Pads(1, 1, 1, 1));
    ASSERT_EQ(common.Init(), KRN_OK);
    ASSERT_EQ(common.Forward(), KRN_OK);
    EXPECT_EQ(common.Kernels(), std::vector<std::string>{"convolution_common_4x"});
    ASSERT_EQ(common.Reshape({1, 48, 6, 6}), KRN_OK);
    ASSERT_EQ(common.Forward(), KRN_OK);
    // The list holds only the three Winograd passes, not the earlier common kernel, so it
    // describes the latest Forward and does not accumulate.
    EXPECT_EQ(common.Kernels(), kWinogradKernels);
}

// Two groups of 4 channels fill whole quads, so a group can be reached by moving the buffer
// offsets. Two items times two groups give four dispatches, with the groups innermost: 0 and 1
// belong to the first item, 2 and 3 to the second.
TEST(MetalConvLayerAccTest, FourLaneGroupsAreReachedThroughOffsets) {
    MetalConvRun run(LAYER_CONVOLUTION, ConvCase().In(8, 5, 6, 2).Out(8).Group(2).Pads(1, 1, 1, 1));
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 4u);
    const std::vector<int32_t> record = Words(run.dispatches[0], 2);
    ASSERT_EQ(record.size(), 28u);
    EXPECT_EQ(run.dispatches[0].kernel, "convolution_common_4x");
    // The sizes describe one group, not the layer: 6 x 5 = 30 pixels and one quad each for input
    // and output, although the layer has two quads on both sides.
    EXPECT_EQ(std::vector<int32_t>(record.begin(), record.begin() + 12),
              (std::vector<int32_t>{6, 5, 30, 1, 1, 6, 5, 30, 1, 1, 2, 1}));
    // Half an item apart within an item (6 x 5 x 2 quads x 4 halves = 480 bytes).
    const auto offset = [&](size_t i, NSUInteger index) { return run.dispatches[i].buffers.at(index).offset; };
    EXPECT_EQ(offset(1, 0) - offset(0, 0), 240u);
    EXPECT_EQ(offset(2, 0) - offset(0, 0), 480u);
    EXPECT_EQ(offset(3, 1) - offset(2, 1), 240u);
    // The weights of both groups share one buffer, so the second group starts exactly halfway.
    EXPECT_EQ(offset(1, 3) - offset(0, 3), run.dispatches[0].buffers.at(3).buffer->length() / 2);
    EXPECT_EQ(InlineWord(run.dispatches[1], 5), 1);
    ExpectDispatchGrid(run.dispatches[0], 6, 5, 1);
}

// Three input channels per group do not fill a quad, so the second group starts in the middle of
// one and no offset can reach it. Both dispatches bind the same input and output offsets, and the
// inline word tells the kernel which group to compute.
TEST(MetalConvLayerAccTest, OtherGroupsPickTheirChannelsByIndex) {
    MetalConvRun run(LAYER_CONVOLUTION, ConvCase().In(6, 4, 4).Out(8).Group(2));
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 2u);
    const std::vector<int32_t> record = Words(run.dispatches[0], 2);
    EXPECT_EQ(run.dispatches[0].kernel, "convolution_common");
    // Words 3 and 8 count quads per group, rounded up, and words 4 and 9 count channels: 3 inputs
    // occupy 1 quad, 4 outputs occupy 1.
    EXPECT_EQ(record[3], 1);
    EXPECT_EQ(record[4], 3);
    EXPECT_EQ(record[8], 1);
    EXPECT_EQ(record[9], 4);
    ExpectDispatchGrid(run.dispatches[0], 2, 2, 1);
    EXPECT_EQ(run.dispatches[0].buffers.at(0).offset, run.dispatches[1].buffers.at(0).offset);
    EXPECT_EQ(run.dispatches[0].buffers.at(1).offset, run.dispatches[1].buffers.at(1).offset);
    EXPECT_EQ(InlineWord(run.dispatches[0], 5), 0);
    EXPECT_EQ(InlineWord(run.dispatches[1], 5), 1);
    // Four bias values per group (8 bytes).
    EXPECT_EQ(run.dispatches[1].buffers.at(4).offset, 8u);
    // GOIHW4: per group one quad of output channels x 3 inputs x 9 taps x 4 lanes.
    EXPECT_EQ(run.dispatches[0].buffers.at(3).buffer->length(), 2u * 3 * 9 * 4 * 2);
}

// Items of a batch are separated by input offset alone. A layer without bias still gets a buffer
// in slot 4, namely the weights from offset 0, so the kernel's argument is never left unbound.
TEST(MetalConvLayerAccTest, OneDispatchPerItemAndNoBiasBindsTheWeights) {
    MetalConvRun run(LAYER_CONVOLUTION, ConvCase().In(5, 4, 4, 3).Out(5).Stride(2, 2).NoBias());
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 3u);
    // Five channels round up to two quads, so an item takes 4 x 4 x 2 x 4 x 2 = 256 bytes and the
    // three offsets are 0, 256 and 512.
    const NSUInteger item = 4 * 4 * 2 * 4 * 2;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run.dispatches[i].buffers.at(0).offset, i * item);
        EXPECT_EQ(run.dispatches[i].buffers.at(4).buffer, run.dispatches[i].buffers.at(3).buffer);
        EXPECT_EQ(run.dispatches[i].buffers.at(4).offset, 0u);
    }
    EXPECT_EQ(Words(run.dispatches[0], 2)[25], 0);
}

// Kernel takes height before width, so (1, 5) is five wide. The specialised kernels are tied to
// the 5-tap shape and stride 1, and are dispatched in threadgroups instead of one thread per
// output quad.
TEST(MetalConvLayerAccTest, DepthwiseFiveByOneRunsInTilesOfThirtyTwo) {
    // Output [1, 32, 30, 17] either way.
    MetalConvRun tiled(LAYER_CONVOLUTION, ConvCase().In(32, 30, 21).Out(32).Group(32).Kernel(1, 5));
    ASSERT_EQ(tiled.Init(), KRN_OK);
    ASSERT_EQ(tiled.Forward(), KRN_OK);
    ASSERT_EQ(tiled.dispatches.size(), 1u);
    EXPECT_EQ(tiled.dispatches[0].kernel, "convolution_depthwise5x1_h8w4");
    // A threadgroup covers 4 x 8 = 32 positions. The group counts round up, so the edge is covered
    // too: 17 / 4 gives 5, 30 / 8 gives 4, and 32 channels make 8 quads.
    EXPECT_EQ(tiled.dispatches[0].group_size.width, 4u);
    EXPECT_EQ(tiled.dispatches[0].group_size.height, 8u);
    EXPECT_EQ(tiled.dispatches[0].group_size.depth, 1u);
    EXPECT_EQ(tiled.dispatches[0].groups.width, 5u);
    EXPECT_EQ(tiled.dispatches[0].groups.height, 4u);
    EXPECT_EQ(tiled.dispatches[0].groups.depth, 8u);

    // Stride 2 reaches the same output, (37 - 5) / 2 + 1 = 17 wide and (59 - 1) / 2 + 1 = 30 high,
    // so only the stride can be the reason for the general kernel.
    MetalConvRun strided(LAYER_CONVOLUTION, ConvCase().In(32, 59, 37).Out(32).Group(32).Kernel(1, 5).Stride(2, 2));
    ASSERT_EQ(strided.Init(), KRN_OK);
    ASSERT_EQ(strided.Forward(), KRN_OK);
    ASSERT_EQ(strided.dispatches.size(), 1u);
    EXPECT_EQ(strided.dispatches[0].kernel, "convolution_depthwise");
    ExpectDispatchGrid(strided.dispatches[0], 17, 30, 8);

    MetalConvRun tall(LAYER_CONVOLUTION, ConvCase().In(8, 9, 9, 2).Out(8).Group(8).Kernel(5, 1));
    ASSERT_EQ(tall.Init(), KRN_OK);
    ASSERT_EQ(tall.Forward(), KRN_OK);
    EXPECT_EQ(tall.Kernels(), std::vector<std::string>{"convolution_depthwise1x5_h4w8"});
    // Depthwise folds the batch into the depth: 2 quads x 2 items = 4 in a single dispatch, where
    // the common path would issue one per item.
    EXPECT_EQ(tall.dispatches[0].groups.depth, 4u);
}

// The length of a 1D layer lies on the height and its width is 1. The case gives height values
// first while the record stores x first, so a swapped axis would show up as exchanged pairs.
TEST(MetalConvLayerAccTest, OneDimensionalLayersRunAlongTheHeight) {
    MetalConvRun run(LAYER_CONVOLUTION_1D, ConvCase().In(8, 20, 1).Out(16).Kernel(3, 1).Stride(2, 1).Pads(1, 1, 0, 0)
                                               .Dilation(2, 1));
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 1u);
    EXPECT_EQ(run.dispatches[0].kernel, "convolution_common_4x");
    const std::vector<int32_t> r = Words(run.dispatches[0], 2);
    // kernel_x, kernel_y, kernel_size, stride_x, stride_y, pad_x, pad_y, dilation_x, dilation_y.
    EXPECT_EQ(std::vector<int32_t>(r.begin() + 12, r.begin() + 21), (std::vector<int32_t>{1, 3, 3, 1, 2, 0, 1, 1, 2}));
    // (20 + 2 - 4 - 1) / 2 + 1 = 9 outputs.
    ExpectDispatchGrid(run.dispatches[0], 1, 9, 4);
}

// Pointwise layers treat the image as one row: 3 x 4 pixels become a grid width of 12, and the
// grid height counts output quads. All groups share one dispatch.
TEST(MetalConvLayerAccTest, PointwiseModesAndGrids) {
    struct Case {
        ConvCase shape;
        const char* kernel;
        NSUInteger height;
        int32_t input_per_group, output_per_group;
    };
    // Per-group counts are in quads for the 4x kernel and in channels for the common one. 16
    // channels in 2 groups give 8 each, or 2 quads; 12 in 2 groups give 6, which is no whole
    // number of quads, so the common kernel runs and counts 6 in and 3 out.
    const Case cases[] = {
        {ConvCase().In(5, 3, 4).Out(13).Kernel(1, 1), "convolution_1x1_4x", 4, 2, 4},
        {ConvCase().In(16, 3, 4).Out(16).Kernel(1, 1).Group(2), "convolution_1x1_4x", 4, 2, 2},
        {ConvCase().In(12, 3, 4).Out(6).Kernel(1, 1).Group(2), "convolution_1x1_common", 2, 6, 3},
    };
    for (const Case& c : cases) {
        MetalConvRun run(LAYER_CONVOLUTION, c.shape);
        ASSERT_EQ(run.Init(), KRN_OK);
        ASSERT_EQ(run.Forward(), KRN_OK);
        ASSERT_EQ(run.dispatches.size(), 1u);
        EXPECT_EQ(run.dispatches[0].kernel, c.kernel);
        ExpectDispatchGrid(run.dispatches[0], 12, c.height, 1);
        const std::vector<int32_t> r = Words(run.dispatches[0], 2);
        // Unlike in the common convolution record, words 3 and 8 hold the quads of the whole
        // layer, even with groups.
        EXPECT_EQ(r[3], (c.shape.ic + 3) / 4);
        EXPECT_EQ(r[4], c.input_per_group);
        EXPECT_EQ(r[8], (c.shape.oc + 3) / 4);
        EXPECT_EQ(r[9], c.output_per_group);
        EXPECT_EQ(r[11], 0);
        EXPECT_NE(run.dispatches[0].buffers.at(3).buffer, nullptr);
        EXPECT_NE(run.dispatches[0].buffers.at(4).buffer, nullptr);
    }
}

// 45 and 46 channels both round up to 48, which gives the score of 2304 needed for Winograd. Each
// item runs the three passes in turn, so dispatches 0 to 2 are the first item and 3 to 5 the
// second.
TEST(MetalConvLayerAccTest, WinogradRecordsGridsAndImages) {
    // Output 7 wide: four tiles per row, the last one half outside.
    MetalConvRun run(LAYER_CONVOLUTION, ConvCase().In(45, 7, 7, 2).Out(46).Pads(1, 1, 1, 1).Act(256));
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.Kernels().size(), 6u);
    const std::vector<int32_t> record = Words(run.dispatches[0], 2);
    EXPECT_EQ(record, (std::vector<int32_t>{7, 7, 49, 12, 7, 7, 49, 12, 2, 1, 1, 4, 4, 2, 1, 256}));
    // The multiplication has its own short record, in slot 3 because slot 2 holds its weights. It
    // reads 4 groups of four tiles (4 x 4 = 16 tiles), 12 input quads, 12 output quads and 16
    // points.
    EXPECT_EQ(Words(run.dispatches[1], 3), (std::vector<int32_t>{4, 12, 12, 16}));
    ExpectDispatchGrid(run.dispatches[0], 4, 4, 12);
    ExpectDispatchGrid(run.dispatches[1], 4, 12, 16);
    ExpectDispatchGrid(run.dispatches[2], 4, 4, 12);
    // The intermediates keep their byte sizes: 16 points x 4 tile groups x 12 quads x 16 halves.
    EXPECT_EQ(run.dispatches[0].buffers.at(1).buffer->length(), 16u * 4 * 12 * 16 * 2);
    EXPECT_EQ(run.dispatches[1].buffers.at(1).buffer->length(), 16u * 12 * 4 * 16 * 2);
    // One item is 7 x 7 x 12 x 4 x 2 = 4704 bytes. The source passes must be that far apart in
    // their input and the destination passes in their output.
    const NSUInteger image = 7 * 7 * 12 * 4 * 2;
    EXPECT_EQ(run.dispatches[3].buffers.at(0).offset - run.dispatches[0].buffers.at(0).offset, image);
    EXPECT_EQ(run.dispatches[5].buffers.at(1).offset - run.dispatches[2].buffers.at(1).offset, image);
}

TEST(MetalConvLayerAccTest, WinogradWeightIsTheSameFromHalfAndFloatFilters) {
    const ConvCase c = ConvCase().In(48, 6, 6).Out(48).Pads(1, 1, 1, 1);
    std::vector<std::vector<unsigned char>> weights;
    for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_HALF}) {
        // Values a half holds exactly, so both filters carry the same numbers.
        auto resource = metal_conv_test::MakeConvResource(c, false, DATA_TYPE_HALF);
        if (type == DATA_TYPE_FLOAT) {
            // The floats are taken from the half filter before the handle is replaced below;
            // reversing the two steps would lose the source values.
            std::vector<float> values(static_cast<size_t>(resource->filter_handle.GetDataCount()));
            ConvertFromHalfToFloat(resource->filter_handle.data<void>(), values.data(), static_cast<int>(values.size()));
            resource->filter_handle = nimbo_test::BlobFactory::Buffer(values, DATA_TYPE_FLOAT);
        }
        MetalConvRun run(LAYER_CONVOLUTION, c, nullptr, resource);
        ASSERT_EQ(run.Init(), KRN_OK);
        ASSERT_EQ(run.Forward(), KRN_OK);
        ASSERT_EQ(run.dispatches.size(), 3u);
        // Slot 2 of the multiplication holds the transformed weight. The bytes are stored outside
        // the loop because the run ends with each iteration.
        weights.push_back(run.dispatches[1].buffers.at(2).Data());
    }
    // 16 points x 12 x 12 quads x 16 halves x 2 bytes = 73728. Checking the size first keeps two
    // empty buffers from passing as equal.
    EXPECT_EQ(weights[0].size(), 16u * 12 * 12 * 16 * 2);
    EXPECT_EQ(weights[0], weights[1]);
}

// 512 inputs make 128 quads and 10 outputs round up to 3, so the weight buffer is padded to 12 x
// 512 halves, which is 12288 bytes. The grid has one position per output quad.
TEST(MetalConvLayerAccTest, InnerProductRecordAndWeights) {
    auto param = std::make_shared<InnerProductLayerParam>();
    param->num_output = 10;
    param->has_bias = 1;
    param->axis = 1;
    auto resource = std::make_shared<InnerProductLayerResource>();
    resource->weight_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(5120, 0.5f, 1));
    resource->bias_handle = nimbo_test::BlobFactory::Buffer(arm_conv_test::ConvWave(10, 0.5f, 2));
    MetalConvRun run(LAYER_INNER_PRODUCT, ConvCase().In(512, 1, 1).Out(10), param, resource);
    ASSERT_EQ(run.Init(), KRN_OK);
    ASSERT_EQ(run.Forward(), KRN_OK);
    ASSERT_EQ(run.dispatches.size(), 1u);
    EXPECT_EQ(run.dispatches[0].kernel, "inner_product");
    EXPECT_EQ(Words(run.dispatches[0], 2), (std::vector<int32_t>{1, 1, 1, 128, 1, 1, 1, 3, 1, 1, -1}));
    EXPECT_EQ(run.dispatches[0].buffers.at(3).buffer->length(), 12288u);
    ExpectDispatchGrid(run.dispatches[0], 1, 3, 1);

    // The parameter object is shared with the first run, so it may only be changed once that run
    // has finished.
    param->axis = 2;
    MetalConvRun axis2(LAYER_INNER_PRODUCT, ConvCase().In(512, 1, 1).Out(10), param, resource);
    const Status status = axis2.Init();
    EXPECT_EQ(status, 0x3000);
    EXPECT_EQ(status.message(), "MetalInnerProductLayerAcc do not support axis!=1");
}

// Each case makes one edit to an otherwise valid layer, so the expected code and message can be
// traced to that edit alone.
TEST(MetalConvLayerAccTest, InvalidLayersAreRefusedAtInit) {
    struct Case {
        const char* name;
        std::function<void(ConvLayerParam&, ConvLayerResource&)> edit;
        int code;
        const char* message;
    };
    // The group case picks its divisor by shape because 3 divides 48: 3 does not divide 8, and 5
    // does not divide 48.
    const Case cases[] = {
        {"group 0", [](ConvLayerParam& p, ConvLayerResource&) { p.group = 0; }, 0x1000,
         "Error: ConvLayerParam is invalid"},
        {"group 3 on 8 channels, 5 on 48",
         [](ConvLayerParam& p, ConvLayerResource&) { p.group = p.input_channel == 8 ? 3 : 5; }, 0x1000,
         "Error: ConvLayerParam is invalid"},
        {"stride 0", [](ConvLayerParam& p, ConvLayerResource&) { p.strides = {0, 1}; }, 0x1000,
         "Error: ConvLayerParam is invalid"},
        {"dilation -1", [](ConvLayerParam& p, ConvLayerResource&) { p.dilations = {1, -1}; }, 0x1000,
         "Error: ConvLayerParam is invalid"},
        {"three kernel entries", [](ConvLayerParam& p, ConvLayerResource&) { p.kernels = {3, 3, 3}; }, 0x1000,
         "Error: ConvLayerParam is invalid"},
        {"empty bias", [](ConvLayerParam&, ConvLayerResource& r) { r.bias_handle = RawBuffer(); }, 0x1000,
         "Error: ConvLayerParam is invalid"},
        {"short filter",
         [](ConvLayerParam&, ConvLayerResource& r) {
             // 100 values fall short for both shapes, which need 8 x 8 x 9 = 576 and 48 x 48 x 9 =
             // 20736.
             r.filter_handle = nimbo_test::BlobFactory::Buffer(std::vector<float>(100, 0.5f));
         },
         0x4000, "Error: Invalid model, buffer has wrong byte size"},
        {"int8 filter",
         [](ConvLayerParam&, ConvLayerResource& r) {
             // 576 elements are the right count for the first shape but too few for the second.
             // Both must report the type, so the type has to be judged before the size.
             r.filter_handle = nimbo_test::BlobFactory::Buffer(std::vector<float>(8 * 8 * 9, 1.0f), DATA_TYPE_INT8);
         },
         0x4000, "conv_res DataType is not supported"},
    };
    // Common, and Winograd with its own filter check; run without a layer,
    // which would refuse some of the records itself.
    const ConvCase shapes[] = {ConvCase().In(8, 4, 4).Out(8), ConvCase().In(48, 6, 6).Out(48).Pads(1, 1, 1, 1)};
    for (const ConvCase& shape : shapes) {
        for (const Case& c : cases) {
            // Built anew for every case, since the edit changes both objects in place and would
            // otherwise leak into the next one.
            auto param = arm_conv_test::MakeConvParam(shape);
            auto resource = metal_conv_test::MakeConvResource(shape, false);
            c.edit(*param, *resource);
            nimbo_test::BlobFactory blobs;
            Blob* input = blobs.Make({shape.n, shape.ic, shape.ih, shape.iw});
            // The output dims come from the unedited shape, so a stride of 0 never enters this
            // calculation.
            Blob* output = blobs.Make(metal_conv_test::ConvOutputDims(shape, false));
            const Status status =
                nimbo_test::RunAcc(LAYER_CONVOLUTION, param.get(), resource.get(), {input}, {output}, DEVICE_METAL);
            EXPECT_EQ(status, c.code) << c.name << " " << shape.Name();
            EXPECT_EQ(status.message(), c.message) << c.name << " " << shape.Name();
        }
    }
}

TEST(MetalConvLayerAccTest, WinogradWithoutIntermediatesFailsReshape) {
    // 49 tiles in 13 groups of four: the transformed source (16 x 13 x 12 x
    // 16 halves) is larger than the transformed weight (16 x 12 x 12 x 16).
    MetalConvRun run(LAYER_CONVOLUTION, ConvCase().In(48, 14, 14).Out(48).Pads(1, 1, 1, 1));
    mtl_standin::ScopedSettings small;
    // The limit equals the weight's 73728 bytes, so the weight still fits, while the source needs
    // 16 x 13 x 12 x 16 x 2 = 79872. It has to be set before Init, where the buffers are
    // allocated.
    small.SetMaxBufferLength(16 * 12 * 12 * 16 * 2);
    const Status status = run.Init();
    EXPECT_EQ(status, 0x1000);
    EXPECT_EQ(status.message(), "MetalDevice::Allocate failed");
}

TEST(MetalConvLayerAccTest, ALibraryWithoutTheKernelsIsRefusedAtInit) {
    // A library without the family's kernels: each implementation names the
    // first kernel it lacks (Winograd has three passes).
    nimbo_test::ScratchDir dir;
    const std::string library = nimbo_test::WriteMetalTestLibrary(dir);
    const struct {
        ConvCase shape;
        const char* kernel;
    } cases[] = {{ConvCase().In(8, 4, 4).Out(8).Group(2), "convolution_common_4x"},
                 {ConvCase().In(48, 6, 6).Out(48).Pads(1, 1, 1, 1), "winograd_transform_source2_3_1"},
                 {ConvCase().In(8, 4, 4).Out(8).Group(8), "convolution_depthwise"}};
    for (const auto& c : cases) {
        MetalConvRun run(LAYER_CONVOLUTION, c.shape);
        // The library path must be replaced before Init, because that is where the kernels are
        // looked up.
        run.h.library_path = {library};
        testing::internal::CaptureStderr();
        const Status status = run.Init();
        // The captured text is dropped. The call is still required, as gtest allows one stderr
        // capture at a time and the next pass starts another.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0x5000) << c.shape.Name();
        EXPECT_EQ(status.message(),
                  std::string("Error: pipelineWithName return nil: the library has no kernel ") + c.kernel)
            << c.shape.Name();
    }
}

#ifdef NIMBO_HAVE_OPENCV_DNN
// Compares output values with an independent implementation, once for a convolution and once for a
// deconvolution. It is built only when OpenCV's DNN module is available.
TEST(MetalConvLayerAccTest, AgreesWithOpenCvDnn) {
    const struct {
        LayerType type;
        ConvCase shape;
    } cases[] = {
        {LAYER_CONVOLUTION, ConvCase().In(16, 12, 15).Out(24).Stride(2, 2).Pads(1, 1, 1, 1)},
        {LAYER_DECONVOLUTION, ConvCase().In(5, 4, 9).Out(7).Stride(2, 2).Pads(1, 1, 1, 1)},
    };
    for (const auto& c : cases) {
        const bool transposed = c.type == LAYER_DECONVOLUTION;
        MetalConvRun run(c.type, c.shape);
        ASSERT_EQ(run.Init(), KRN_OK);
        ASSERT_EQ(run.Forward(), KRN_OK);
        const ConvCase& s = c.shape;
        // The device holds its input as halves: the reference reads the same values.
        std::vector<float> x = arm_conv_test::ConvWave(static_cast<size_t>(s.n) * s.ic * s.ih * s.iw, 2.0f, 3);
        for (float& v : x) {
            v = half_float::half::HalfBitsToFloat(half_float::half::FloatToHalfBitsNearestEven(v));
        }
        // The filter count depends on the direction: 24 x 16 x 9 = 3456 values for the
        // convolution, 5 x 7 x 9 = 315 for the deconvolution.
        const size_t weights = static_cast<size_t>(transposed ? s.ic * (s.oc / s.group) : s.oc * (s.ic / s.group)) *
                               s.kh * s.kw;
        // The wave arguments for input, weights and bias have to match what the run was fed,
        // otherwise the two sides compute different layers.
        const std::vector<float> want = arm_conv_test::OpenCvConvLayer(
            s, transposed, x, arm_conv_test::ConvWave(weights, 0.5f, 1), arm_conv_test::ConvWave(s.oc, 0.8f, 2));
        const std::vector<float> got = run.h.OutputValues();
        // The sizes must agree before the values are compared; a result of -1 below means that no
        // element differs beyond the tolerance.
        ASSERT_EQ(got.size(), want.size()) << s.Name();
        EXPECT_EQ(nimbo_test::FirstDisagreement(want, got, nimbo_test::DeviceTolerance(true)), -1) << s.Name();
    }
}
#endif

}  // namespace
}  // namespace krni
