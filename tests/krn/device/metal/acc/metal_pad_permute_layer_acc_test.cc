/*
 * Checks how the Metal pad and permute accelerations turn their parameters into a kernel name, a
 * block of 32-bit words and a thread grid, and which parameters they refuse. Accepted cases run
 * through PadPermuteDispatch, which takes a fresh probe from adding blobs to the recorded
 * dispatch. Refusals that a layer might catch first go through PadPermuteAccInit, which calls Init
 * on the bare acceleration with input and output dims given by hand. In both layers the word block
 * is bound at buffer 2, and its layout is the contract these tests hold fixed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/acc/metal_pad_layer_acc.h"
#include "krn/device/metal/acc/metal_permute_layer_acc.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"

// Records, kernels, grids and refusals of the pad and permute accelerations;
// their values are judged against the CPU device in the parity table.

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalLayerHarness;
using nimbo_test::MetalDispatchProbe;

// The order of pads depends on the layer type. Pad takes six amounts, begin and end for width,
// then height, then channels; PadV2 takes eight. pad_type is 0 for a constant, 1 for reflection
// and 2 for replicated edges; value matters to the constant mode.
std::shared_ptr<PadLayerParam> PadRecordOf(std::vector<int> pads, int pad_type, float value = 0.0f) {
    auto param = std::make_shared<PadLayerParam>();
    param->pads = std::move(pads);
    param->pad_type = pad_type;
    param->value = value;
    return param;
}

std::shared_ptr<PermuteLayerParam> PermuteRecordOf(std::vector<int> orders) {
    auto param = std::make_shared<PermuteLayerParam>();
    param->orders = std::move(orders);
    return param;
}

// The layer run once on an input of the dims; its one dispatch (empty kernel
// name when it did not run).
mtl_standin::Dispatch PadPermuteDispatch(MetalDispatchProbe& probe, const DimsVector& dims) {
    // Adds an input and an output to the probe's harness, so a probe serves one call only; the
    // tests make a new one for each shape.
    MetalLayerHarness& h = probe.harness;
    h.AddInput(dims, DATA_TYPE_FLOAT, std::vector<float>(static_cast<size_t>(DimsVectorUtils::Count(dims)), 1.0f));
    h.AddOutput();
    const Status init = h.Init();
    EXPECT_EQ(init, KRN_OK) << init.message();
    // Run is skipped after a failed Init. The size check then reports the missing dispatch, and
    // the caller gets a default one instead of a read past an empty vector.
    const std::vector<mtl_standin::Dispatch> d = init == KRN_OK ? probe.Run() : std::vector<mtl_standin::Dispatch>();
    EXPECT_EQ(d.size(), 1u);
    return d.empty() ? mtl_standin::Dispatch() : d[0];
}

void ExpectPadPermuteGrid(const mtl_standin::Dispatch& dispatch, NSUInteger w, NSUInteger h, NSUInteger d) {
    const MTLSize grid = DispatchGrid(dispatch);
    EXPECT_EQ(grid.width, w) << dispatch.kernel;
    EXPECT_EQ(grid.height, h) << dispatch.kernel;
    EXPECT_EQ(grid.depth, d) << dispatch.kernel;
}

// Init of the type's Metal acceleration on blobs of the dims with no layer
// in between, so that records a layer would refuse reach it.
Status PadPermuteAccInit(LayerType type, LayerParam* param, const DimsVector& input, const DimsVector& output) {
    nimbo_test::BlobFactory blobs;
    Blob* in = blobs.Make(input);
    Blob* out = blobs.Make(output);
    AbstractDevice* device = GetDevice(DEVICE_METAL);
    std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(type));
    std::unique_ptr<Context> context(device->CreateContext(0));
    // GoogleTest allows a single stderr capture at a time, so it is closed right after Init and
    // before the return.
    testing::internal::CaptureStderr();
    const Status status = acc->Init(context.get(), param, nullptr, {in}, {out});
    testing::internal::GetCapturedStderr();
    return status;
}

TEST(MetalPadTest, KernelByModeAndChannelsWithThePadsInRecordOrder) {
    struct Case {
        LayerType type;
        std::vector<int> pads;
        int pad_type;
        DimsVector dims;
        const char* kernel;
        std::vector<int32_t> pad_words;  // words 10-16
        MTLSize grid;
    };
    // The depth is batch times output slices. In the reflect case the width is 5 + 1 + 1 = 7, the
    // height 5 + 2 + 0 = 7, and the channels 8 + 1 + 2 = 11, which need 3 slices. Four channels
    // put in front of eight move the data by one whole slice and get the channel4 kernel; one
    // channel in front breaks that alignment and takes the common kernel.
    const Case cases[] = {
        {LAYER_PAD, {0, 0, 0, 0, 4, 0}, 0, {1, 8, 5, 5}, "pad_const_channel4", {0, 0, 0, 0, 4, 0, 8},
         MTLSizeMake(5, 5, 3)},
        {LAYER_PAD, {0, 0, 0, 0, 1, 0}, 0, {1, 8, 5, 5}, "pad_const_common", {0, 0, 0, 0, 1, 0, 8},
         MTLSizeMake(5, 5, 3)},
        {LAYER_PAD, {0, 0, 0, 0, 0, 2}, 0, {1, 6, 5, 5}, "pad_const_common", {0, 0, 0, 0, 0, 2, 6},
         MTLSizeMake(5, 5, 2)},
        {LAYER_PAD, {1, 1, 2, 0, 1, 2}, 1, {1, 8, 5, 5}, "pad_reflect_common", {1, 1, 2, 0, 1, 2, 8},
         MTLSizeMake(7, 7, 3)},
        // n, c, h, w begins, then ends; PadV2 dispatches Pad's kernels.
        {LAYER_PADV2, {0, 2, 1, 3, 0, 2, 1, 3}, 0, {1, 3, 4, 5}, "pad_const_common", {3, 3, 1, 1, 2, 2, 3},
         MTLSizeMake(11, 6, 2)},
        // An output of (2, 6, 7, 9): width, height, batch * two slices.
        {LAYER_PAD, {1, 2, 1, 1, 0, 0}, 0, {2, 6, 5, 6}, "pad_const_common", {1, 2, 1, 1, 0, 0, 6},
         MTLSizeMake(9, 7, 4)},
    };
    for (const Case& c : cases) {
        MetalDispatchProbe probe(c.type, PadRecordOf(c.pads, c.pad_type, 0.5f));
        const mtl_standin::Dispatch d = PadPermuteDispatch(probe, c.dims);
        EXPECT_EQ(d.kernel, c.kernel);
        const std::vector<int32_t> words = d.buffers.at(2).Words();
        ASSERT_EQ(words.size(), 17u) << c.kernel;
        const DimsVector& out = probe.harness.output(0)->GetBlobDesc().dims;
        // Words 0 to 8: width, height, area and slices of the input, the same four for the output,
        // then the output's batch. For the last case that is 6, 5, 30, 2, then 9, 7, 63, 2, then
        // 2.
        const std::vector<int32_t> shape = {c.dims[3], c.dims[2], c.dims[3] * c.dims[2], (c.dims[1] + 3) / 4,
                                            out[3],    out[2],    out[3] * out[2],       (out[1] + 3) / 4,
                                            out[0]};
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 9), shape) << c.kernel;
        EXPECT_EQ(nimbo_test::MetalWordFloat(words[9]), 0.5f) << c.kernel;
        // Whatever order the layer type uses, the kernel sees width, height and channel pads as
        // begin and end pairs, followed by the input's channel count. The PadV2 case shows the
        // reordering: its width pads of 3 come first here.
        EXPECT_EQ(std::vector<int32_t>(words.begin() + 10, words.end()), c.pad_words) << c.kernel;
        ExpectPadPermuteGrid(d, c.grid.width, c.grid.height, c.grid.depth);
    }
}

TEST(MetalPadTest, UnsupportedTypesFailBeforeAnyEncoder) {
    // The edge mode has no Metal kernel: refused when the layer is made,
    // nothing encoded.
    std::shared_ptr<PadLayerParam> replicate = PadRecordOf({1, 1, 0, 0, 0, 0}, 2);
    replicate->name = "pd";
    MetalLayerHarness edge(LAYER_PAD, replicate);
    edge.AddInput({1, 4, 3, 3});
    edge.AddOutput();
    // The recorder must exist before Init so that an encoder taken there would be counted.
    mtl_standin::ScopedRecorder recorder;
    testing::internal::CaptureStderr();
    Status status = edge.Init();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Metal Pad: layer pd pads by replicating edges, which no Metal kernel does");
    EXPECT_EQ(recorder.counts().encoders, 0u);

    MetalLayerHarness ints(LAYER_PADV2, PadRecordOf({0, 0, 1, 1, 0, 0, 1, 1}, 0));
    ints.AddInput({1, 4, 3, 3});
    ints.AddOutput();
    ASSERT_EQ(ints.Init(), KRN_OK);
    // The type is changed after a successful Init, so the check that runs at Forward has to catch
    // it. No encoder may be taken on the way, unlike a normalize refused at Forward, which takes
    // one and ends it.
    ints.output(0)->GetBlobDesc().data_type = DATA_TYPE_INT32;
    testing::internal::CaptureStderr();
    status = ints.layer()->Forward();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalLayerAcc: DataType must be float or half");
    EXPECT_EQ(recorder.counts().encoders, 0u);
}

TEST(MetalPadTest, PadsTheKernelsCannotServeFailInit) {
    struct Case {
        const char* what;
        LayerType type;
        std::vector<int> pads;
        int pad_type;
        DimsVector input, output;
    };
    // The text in what is the middle of the expected message. Pad needs six amounts and PadV2
    // eight, so five and six are refused. Both mirror cases pad by the full extent of an axis: 3
    // on a width of 3, and 4 at the end of 4 channels.
    const Case cases[] = {
        {"pads by 5 amounts", LAYER_PAD, {0, 0, 0, 0, 1}, 0, {1, 4, 3, 3}, {1, 5, 3, 3}},
        {"crops (a negative pad)", LAYER_PAD, {-1, 0, 0, 0, 0, 0}, 0, {1, 4, 3, 3}, {1, 4, 3, 2}},
        {"pads by 6 amounts", LAYER_PADV2, {0, 1, 0, 0, 1, 0}, 0, {1, 4, 3, 3}, {1, 4, 4, 3}},
        {"pads the batch", LAYER_PADV2, {1, 0, 0, 0, 0, 0, 0, 0}, 0, {1, 4, 3, 3}, {2, 4, 3, 3}},
        {"mirrors farther than its input reaches", LAYER_PAD, {3, 0, 0, 0, 0, 0}, 1, {1, 4, 3, 3}, {1, 4, 3, 6}},
        {"mirrors farther than its input reaches", LAYER_PADV2, {0, 0, 0, 0, 0, 4, 0, 0}, 1, {1, 4, 3, 3},
         {1, 8, 3, 3}},
        {"pads an input of 5 dims", LAYER_PAD, {1, 0, 0, 0, 0, 0}, 0, {1, 4, 3, 3, 2}, {1, 4, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<PadLayerParam> param = PadRecordOf(c.pads, c.pad_type);
        param->name = "pd";
        const Status status = PadPermuteAccInit(c.type, param.get(), c.input, c.output);
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << c.what;
        EXPECT_EQ(status.message(), std::string("Metal ") + (c.type == LAYER_PAD ? "Pad" : "PadV2") + ": layer pd " +
                                        c.what + ", which no Metal kernel does");
    }
    // A parameter of the base type only, which is reported as nil although the pointer is not
    // null.
    LayerParam bare;
    for (LayerType type : {LAYER_PAD, LAYER_PADV2, LAYER_PERMUTE}) {
        const Status status = PadPermuteAccInit(type, &bare, {1, 4, 3, 3}, {1, 4, 3, 3});
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << type;
        EXPECT_EQ(status.message(), "Error: layer param is nil") << type;
    }
}

TEST(MetalPermuteTest, StridesInOutputOrderAndTheChannelAxis) {
    MetalDispatchProbe probe(LAYER_PERMUTE, PermuteRecordOf({0, 2, 3, 1}));
    const mtl_standin::Dispatch d = PadPermuteDispatch(probe, {1, 8, 4, 6});
    // The 33 words are eight input dims padded with zeros, the input's area, slices and batch, the
    // same eleven for the output, the rank, eight strides, the output's channel count, and the
    // output axis that receives the input's channels.
    EXPECT_EQ(d.kernel, "permute_common");
    // Input strides (48, 24, 6, 1) in four-lane groups; the channels land on
    // output axis 3, which holds the input's four rows.
    const std::vector<int32_t> expected = {1, 8, 4, 6, 0, 0, 0, 0, 24, 2,  1, 1, 4, 6, 8, 0, 0,
                                           0, 0, 48, 1, 1, 4, 48, 6, 1, 24, 0, 0, 0, 0, 4, 3};
    // A row step is 6, a slice step 4 * 6 = 24 and a batch step 2 * 24 = 48. Reordered by {0, 2,
    // 3, 1} the strides become 48, 6, 1, 24.
    EXPECT_EQ(d.buffers.at(2).Words(), expected);
    // The output is [1, 4, 6, 8]: 6 * 8 = 48 positions, with its four channels in one slice and
    // one batch.
    ExpectPadPermuteGrid(d, 48, 1, 1);

    // The identity still takes the general kernel.
    MetalDispatchProbe identity(LAYER_PERMUTE, PermuteRecordOf({0, 1, 2, 3}));
    EXPECT_EQ(PadPermuteDispatch(identity, {1, 8, 4, 6}).kernel, "permute_common");

    MetalDispatchProbe sequence(LAYER_PERMUTE, PermuteRecordOf({0, 2, 1}));
    const std::vector<int32_t> words = PadPermuteDispatch(sequence, {2, 5, 7}).buffers.at(2).Words();
    ASSERT_EQ(words.size(), 33u);
    // For [2, 5, 7] turned into [2, 7, 5], word 8 is the input size beyond the channels, 7, and
    // word 22 the rank. Word 31 is the output's 7 channels, and word 32 says that the input's
    // channels end up on axis 2.
    EXPECT_EQ(words[8], 7);
    EXPECT_EQ(words[22], 3);
    EXPECT_EQ(words[31], 7);
    EXPECT_EQ(words[32], 2);
}

TEST(MetalPermuteTest, RanksAndOrdersTheRecordCannotHoldFailInit) {
    // The record has room for eight dims, so nine is the first rank that cannot fit. The order
    // itself is a valid identity, which leaves the rank as the only reason to refuse.
    const std::shared_ptr<PermuteLayerParam> nine = PermuteRecordOf({0, 1, 2, 3, 4, 5, 6, 7, 8});
    Status status = PadPermuteAccInit(LAYER_PERMUTE, nine.get(), {1, 1, 1, 1, 1, 1, 1, 1, 2},
                                      {1, 1, 1, 1, 1, 1, 1, 1, 2});
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "too many dimensions in inputs to permute layer!");
    // Against a four-dim input these are a repeated axis, too few axes, an axis past the last one
    // (4) and a negative axis. Orders must name each input axis exactly once.
    for (const std::vector<int>& orders :
         std::vector<std::vector<int>>{{0, 1, 1, 3}, {0, 2, 1}, {0, 1, 2, 4}, {-1, 0, 1, 2}}) {
        const std::shared_ptr<PermuteLayerParam> param = PermuteRecordOf(orders);
        status = PadPermuteAccInit(LAYER_PERMUTE, param.get(), {1, 4, 3, 3}, {1, 4, 3, 3});
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << orders.size();
        EXPECT_EQ(status.message(), "permute orders not supported!");
    }
}

}  // namespace
}  // namespace krni
