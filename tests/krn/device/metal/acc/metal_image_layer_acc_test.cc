// Records, grids, bindings and refusals of the Metal instance norm, grid
// sample, prior box, reorg and pixel shuffle; their values are judged in the
// parity table.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/acc/metal_grid_sample_layer_acc.h"
#include "krn/device/metal/acc/metal_instance_norm_layer_acc.h"
#include "krn/device/metal/acc/metal_pixel_shuffle_layer_acc.h"
#include "krn/device/metal/acc/metal_prior_box_layer_acc.h"
#include "krn/device/metal/acc/metal_reorg_layer_acc.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "platform/metal/mtl_buffer.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::DispatchGrid;
using nimbo_test::MetalBindingHalves;
using nimbo_test::MetalDispatchProbe;
using nimbo_test::MetalLayerHarness;

// The first eight halves of a per-channel buffer (two quads).
std::vector<float> SpatialQuads(const mtl_standin::Binding& binding) {
    std::vector<float> values = MetalBindingHalves(binding);
    // Five channels thus compare as two full quads, the last three lanes being zero.
    values.resize(8);
    return values;
}

// Compares in width, height, depth order. The label tells in a failure whether thread groups, a
// group's size or a whole grid was checked.
void ExpectSpatialSize(MTLSize size, NSUInteger w, NSUInteger h, NSUInteger d, const char* what) {
    EXPECT_EQ(size.width, w) << what;
    EXPECT_EQ(size.height, h) << what;
    EXPECT_EQ(size.depth, d) << what;
}

std::shared_ptr<InstanceNormLayerResource> InstanceNormResourceOf(std::vector<float> scale, std::vector<float> bias) {
    auto resource = std::make_shared<InstanceNormLayerResource>();
    resource->scale_handle = BlobFactory::Buffer(scale);
    // An empty bias leaves bias_handle as constructed, which stands for a layer without a bias.
    // The scale gets a buffer even when it has no values, so an empty scale differs from a missing
    // resource.
    if (!bias.empty()) {
        resource->bias_handle = BlobFactory::Buffer(bias);
    }
    return resource;
}

TEST(MetalInstanceNormTest, OneGroupOfThirtyTwoThreadsPerItemAndSlice) {
    auto resource = InstanceNormResourceOf(nimbo_test::Ramp(8), nimbo_test::Ramp(8));
    MetalDispatchProbe h_probe(LAYER_INST_BATCH_NORM, std::make_shared<InstanceNormLayerParam>(), resource);
    MetalLayerHarness& h = h_probe.harness;
    // 2 * 8 * 4 * 5 = 320 values; eight channels fill two quads without padding.
    h.AddInput({2, 8, 4, 5}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(320, 3));
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    const mtl_standin::Dispatch& d = dispatches[0];
    EXPECT_EQ(d.kernel, "instance_norm");
    // The record opens with width 5, height 4, their product 20 and the two slices that eight
    // channels need.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{5, 4, 20, 2, 5, 4, 20, 4, 0, 2}));
    // Two batch items of two slices each give four groups along the depth.
    ExpectSpatialSize(d.groups, 1, 1, 4, "groups");
    ExpectSpatialSize(d.group_size, 32, 1, 1, "group size");
    EXPECT_EQ(SpatialQuads(d.buffers.at(3)), nimbo_test::Ramp(8));
    float epsilon = 0.0f;
    // Checked first, so that memcpy cannot read past a shorter binding.
    ASSERT_EQ(d.buffers.at(5).bytes.size(), sizeof(epsilon));
    std::memcpy(&epsilon, d.buffers.at(5).bytes.data(), sizeof(epsilon));
    // Exact equality is right here: the value is bound as a float and no arithmetic comes between.
    EXPECT_EQ(epsilon, 1e-5f);
    // The kernel works on the blobs' own buffers, with no copy between.
    EXPECT_EQ(d.buffers.at(0).buffer, mtl_standin::Bridge<MTLBuffer>(h.input(0)->GetHandle().base));
    EXPECT_EQ(d.buffers.at(1).buffer, mtl_standin::Bridge<MTLBuffer>(h.output(0)->GetHandle().base));

    // Five dims: the trailing ones fold into the width.
    MetalDispatchProbe five_probe(LAYER_INST_BATCH_NORM, std::make_shared<InstanceNormLayerParam>(),
                                  InstanceNormResourceOf(nimbo_test::Ramp(4), nimbo_test::Ramp(4)));
    MetalLayerHarness& five = five_probe.harness;
    five.AddInput({1, 4, 2, 3, 5}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(120, 4));
    five.AddOutput();
    ASSERT_EQ(five.Init(), KRN_OK);
    const std::vector<int32_t> words = five_probe.Run().at(0).buffers.at(2).Words();
    // Of {1, 4, 2, 3, 5} the height stays 2 and the last two dims give a width of 3 * 5 = 15,
    // hence an area of 30.
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 3), (std::vector<int32_t>{15, 2, 30}));
}

// One scale and no bias or one bias per channel, else the layer refuses
// before the acc (one rule on every device); a missing bias uploads zeros.
TEST(MetalInstanceNormTest, ScaleAndBiasAreOneValuePerChannel) {
    struct Case {
        const char* name;
        std::vector<float> scale, bias;
        std::vector<float> uploaded_scale, uploaded_bias;  // the 8 halves bound
        // Null marks the row that must initialise. With a text, Init must fail and the uploaded
        // vectors are not looked at.
        const char* refusal;
    };
    const std::vector<float> zeros(8, 0.0f);
    const Case cases[] = {
        {"a bias without data is zero", {1, 2, 3, 4, 5}, {}, {1, 2, 3, 4, 5, 0, 0, 0}, zeros, nullptr},
        {"one value for every channel", {2.0f}, {0.5f}, {}, {}, "the scale holds 1 and the bias 1 values for 5 channels"},
        {"a short scale", {1, 2, 3}, {}, {}, {}, "the scale holds 3 and the bias 0 values for 5 channels"},
        {"a short bias", {1, 2, 3, 4, 5}, {1, 2}, {}, {}, "the scale holds 5 and the bias 2 values for 5 channels"},
        {"a scale past the channels", nimbo_test::Ramp(9), {}, {}, {},
         "the scale holds 9 and the bias 0 values for 5 channels"},
        {"a scale without data", {}, {}, {}, {}, "the scale holds 0 and the bias 0 values for 5 channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetalDispatchProbe h_probe(LAYER_INST_BATCH_NORM, std::make_shared<InstanceNormLayerParam>(),
                                   InstanceNormResourceOf(c.scale, c.bias));
        MetalLayerHarness& h = h_probe.harness;
        // Five channels are not a multiple of four, so the accepted row also shows that the unused
        // lanes of the second quad are zero.
        h.AddInput({1, 5, 2, 3}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(30, 5));
        h.AddOutput();
        ::testing::internal::CaptureStderr();
        const Status status = h.Init();
        ::testing::internal::GetCapturedStderr();
        if (c.refusal) {
            EXPECT_EQ(status, KRNERR_PARAM_ERR);
            // A search and not an equality, because the layer may put its own prefix before this
            // text.
            EXPECT_NE(status.message().find(c.refusal), std::string::npos) << status.message();
            continue;
        }
        ASSERT_EQ(status, KRN_OK);
        const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
        ASSERT_EQ(dispatches.size(), 1u);
        // The scale 1 to 5 is followed by three zeros, and the absent bias arrives as eight zeros
        // instead of an unbound buffer.
        EXPECT_EQ(SpatialQuads(dispatches[0].buffers.at(3)), c.uploaded_scale);
        EXPECT_EQ(SpatialQuads(dispatches[0].buffers.at(4)), c.uploaded_bias);
    }

    // No resource at all gets a message of its own, apart from that for wrong counts.
    MetalLayerHarness none(LAYER_INST_BATCH_NORM, std::make_shared<InstanceNormLayerParam>());
    none.AddInput({1, 5, 2, 3});
    none.AddOutput();
    // Refused by the layer, for every device.
    const Status status = none.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "InstanceNormLayer layer: it stores no weights, and every device reads them");
}

std::shared_ptr<ReorgLayerParam> ReorgParamOf(int stride, bool forward, int mode) {
    auto param = std::make_shared<ReorgLayerParam>();
    param->stride = stride;
    param->forward = forward;
    param->mode = mode;
    return param;
}

TEST(MetalReorgTest, RecordKernelAndSeparateGrid) {
    MetalDispatchProbe backward_probe(LAYER_REORG, ReorgParamOf(2, false, 0));
    MetalLayerHarness& backward = backward_probe.harness;
    backward.AddInput({1, 4, 8, 8}, DATA_TYPE_FLOAT, nimbo_test::Ramp(256));
    backward.AddOutput();
    ASSERT_EQ(backward.Init(), KRN_OK);
    std::vector<mtl_standin::Dispatch> dispatches = backward_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "reorg_backward_common");
    // Backward with stride 2 halves both sides and multiplies the channels by 2 * 2, so 4 x 8 x 8
    // becomes 16 x 4 x 4. The words give 8, 8, one slice and 4 channels for the input, then 4, 4,
    // four slices and 16 channels for the output. Stride 2 and mode 0 close the record.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words(), (std::vector<int32_t>{8, 8, 1, 4, 4, 4, 4, 16, 1, 2, 0}));
    // The grid follows the output: 4 by 4 pixels and 16 / 4 = 4 slices.
    ExpectSpatialSize(DispatchGrid(dispatches[0]), 4, 4, 4, "grid");

    MetalDispatchProbe forward_probe(LAYER_REORG, ReorgParamOf(2, true, 1));
    MetalLayerHarness& forward = forward_probe.harness;
    forward.AddInput({1, 16, 4, 4}, DATA_TYPE_FLOAT, nimbo_test::Ramp(256));
    forward.AddOutput();
    ASSERT_EQ(forward.Init(), KRN_OK);
    dispatches = forward_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "reorg_forward_common");
    // The last word carries the mode, here 1, while the kernel name depends on the direction.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words().back(), 1);
    // Forward undoes those shapes: 16 channels of 4 x 4 become 4 channels of 8 x 8, which is one
    // slice.
    ExpectSpatialSize(DispatchGrid(dispatches[0]), 8, 8, 1, "grid");

    // Refused by the layer, for every device.
    MetalLayerHarness other_mode(LAYER_REORG, ReorgParamOf(2, false, 2));
    other_mode.AddInput({1, 4, 8, 8});
    other_mode.AddOutput();
    const Status status = other_mode.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "ReorgLayer layer: mode 2 is not supported (0 or 1)");
}

TEST(MetalPixelShuffleTest, RecordAndSeparateGrid) {
    auto param = std::make_shared<PixelShuffleLayerParam>();
    // With a factor of 2 the 16 channels shrink to 16 / (2 * 2) = 4 and the sides grow from 3 to
    // 6.
    param->upscale_factor = 2;
    MetalDispatchProbe h_probe(LAYER_PIXEL_SHUFFLE, param);
    MetalLayerHarness& h = h_probe.harness;
    h.AddInput({1, 16, 3, 3}, DATA_TYPE_FLOAT, nimbo_test::Ramp(144));
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "pixel_shuffle_common");
    // 3, 3, four slices and 16 channels describe the input; 6, 6 and one slice follow for the
    // output, and the factor comes last.
    EXPECT_EQ(dispatches[0].buffers.at(2).Words(), (std::vector<int32_t>{3, 3, 4, 16, 6, 6, 1, 1, 2}));
    ExpectSpatialSize(DispatchGrid(dispatches[0]), 6, 6, 1, "grid");

    // Refused by the layer, for every device.
    MetalLayerHarness five(LAYER_PIXEL_SHUFFLE, param);
    five.AddInput({1, 16, 3, 3, 2});
    five.AddOutput();
    const Status status = five.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "PixelShuffleLayer layer: an input of 5 dims is not supported: it shuffles 4-D inputs");
}

std::shared_ptr<PriorBoxLayerParam> SpatialPriorBoxParam() {
    auto param = std::make_shared<PriorBoxLayerParam>();
    param->min_sizes = {30.0f};
    param->max_sizes = {60.0f};
    param->aspect_ratios = {2.0f};
    param->flip = true;
    param->variances = {0.1f, 0.1f, 0.2f, 0.2f};
    param->offset = 0.5f;
    return param;
}

TEST(MetalPriorBoxTest, PriorsAreGeneratedOncePerOutputShape) {
    MetalDispatchProbe h_probe(LAYER_PRIOR_BOX, SpatialPriorBoxParam());
    MetalLayerHarness& h = h_probe.harness;
    h.AddInput({1, 8, 3, 4});
    h.AddInput({1, 3, 60, 80});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    // The dispatch is a plain copy, so the priors already lie in a buffer of their own before the
    // kernel runs.
    EXPECT_EQ(dispatches[0].kernel, "copy_buffer_2_buffer");
    EXPECT_EQ(dispatches[0].buffers.at(1).buffer, mtl_standin::Bridge<MTLBuffer>(h.output(0)->GetHandle().base));
    // Holding the pointer keeps the first buffer alive. A later buffer then cannot be given the
    // same address, and the comparisons below really tell whether it was reused.
    const std::shared_ptr<MTLBuffer> priors = dispatches[0].buffers.at(0).buffer;
    const DimsVector dims = h.output(0)->GetBlobDesc().dims;
    // The expected width is taken from the output's dims, so the check does not depend on how many
    // priors a cell has.
    ExpectSpatialSize(DispatchGrid(dispatches[0]), static_cast<NSUInteger>(dims[2] * dims[3]), 1, 1, "grid");

    ASSERT_EQ(h.Reshape(), KRN_OK);
    dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    // A reshape to the same dims binds the very same buffer, so the priors were not generated
    // anew.
    EXPECT_EQ(dispatches[0].buffers.at(0).buffer, priors);

    // Two more rows raise the cells from 3 * 4 = 12 to 5 * 4 = 20, which the old buffer could not
    // hold.
    h.SetInputDims(0, {1, 8, 5, 4});
    ASSERT_EQ(h.Reshape(), KRN_OK);
    dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_NE(dispatches[0].buffers.at(0).buffer, priors);
    EXPECT_GT(dispatches[0].buffers.at(0).buffer->length(), priors->length());
}

TEST(MetalPriorBoxTest, ARecordOfAnotherKindFailsReshape) {
    BlobFactory blobs;
    // A param of the base class and not a null pointer: it is no prior box param, and the
    // acceleration reports it the way it would a missing one. RunAcc takes the output dims by
    // hand, with no layer to work them out.
    LayerParam bare;
    const Status status = nimbo_test::RunAcc(LAYER_PRIOR_BOX, &bare, nullptr, {blobs.Make({1, 8, 3, 4})},
                                             {blobs.Make({1, 2, 96, 1})}, DEVICE_METAL);
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: layer param is nil");
}

TEST(MetalGridSampleTest, RecordDescribesInputAndOutputOnTheBaseGrid) {
    MetalDispatchProbe h_probe(LAYER_GRIDSAMPLE, std::make_shared<GridSampleLayerParam>());
    MetalLayerHarness& h = h_probe.harness;
    h.AddInput({1, 3, 10, 10}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(300, 6));
    // The grid holds 5 by 5 points of two coordinates in [-1, 1], and the output takes its height
    // and width from it.
    Blob* grid = h.AddInput({1, 5, 5, 2}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(50, 7, -1.0f, 1.0f));
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "grid_sample");
    // The grid blob is bound directly at index 1, which moves the record to index 3 where the
    // single-input kernels here have it at 2.
    EXPECT_EQ(dispatches[0].buffers.at(1).buffer, mtl_standin::Bridge<MTLBuffer>(grid->GetHandle().base));
    // The input side reads 10, 10, 100 and the output side 5, 5, 25, so the output size comes from
    // the grid and not from the image.
    EXPECT_EQ(dispatches[0].buffers.at(3).Words(), (std::vector<int32_t>{10, 10, 100, 1, 5, 5, 25, 1, 0, 1}));
    // One thread per output point, 5 * 5 = 25, in a single row.
    ExpectSpatialSize(DispatchGrid(dispatches[0]), 25, 1, 1, "grid");
}

TEST(MetalGridSampleTest, AConstantGridIsUploadedAndOtherSamplingsAreRefused) {
    MetalLayerHarness h(LAYER_GRIDSAMPLE, std::make_shared<GridSampleLayerParam>());
    h.AddInput({1, 3, 4, 4}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(48, 8));
    const std::vector<float> points = nimbo_test::RandomFloats(18, 9, -1.0f, 1.0f);
    h.AddConstant("grid", {1, 3, 3, 2}, DATA_TYPE_FLOAT, points);
    // No values are given: the shared name ties the blob to the constant, so its content can only
    // come from the upload.
    Blob* grid = h.AddInput({1, 3, 3, 2}, DATA_TYPE_FLOAT, {}, "grid");
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    // After Init the blob must already describe itself as Metal memory in the packed layout,
    // though its data comes later.
    EXPECT_EQ(grid->GetBlobDesc().device_type, DEVICE_METAL);
    EXPECT_EQ(grid->GetBlobDesc().data_format, DATA_FORMAT_NC4HW4);
    // The upload runs with the forward's commands.
    ASSERT_EQ(h.Forward(), KRN_OK);
    // Only valid after Forward. The values come back in plain order, 18 of them, so they compare
    // index by index with the constant, within the precision of a half.
    const std::vector<float> uploaded = nimbo_test::MetalBlobValues(grid);
    ASSERT_EQ(uploaded.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(uploaded[i], points[i], 1e-3f) << i;
    }

    // Both modes are refused at Init. The default param used above is accepted, so the mode is
    // what decides.
    for (int mode : {0, 1}) {
        auto param = std::make_shared<GridSampleLayerParam>();
        param->mode = mode;
        MetalLayerHarness nearest(LAYER_GRIDSAMPLE, param);
        nearest.AddInput({1, 3, 4, 4});
        nearest.AddInput({1, 3, 3, 2});
        nearest.AddOutput();
        const Status status = nearest.Init();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "GridSampleLayer layer: mode " + std::to_string(mode) +
                                        " is not supported: the sampling is bilinear (mode 2)");
    }
}

}  // namespace
}  // namespace krni
