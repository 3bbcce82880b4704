/*
 * Runs the HDR guide layer on a Metal harness that records dispatches, then checks the output
 * against a formula, the packing of the weights into four-lane buffers, and the refusals. A helper
 * builds a resource whose guide can be worked out by hand, and tests replace arrays in it to reach
 * one failure at a time. The buffers are made during Init or a later Reshape, so a resource must
 * be complete before the call that is to read it.
 */
#include "krn/device/metal/acc/metal_hdr_guide_layer_acc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::DispatchGrid;
using nimbo_test::HalfRounded;
using nimbo_test::MetalBindingHalves;
using nimbo_test::MetalDispatchProbe;
using nimbo_test::MetalLayerHarness;

// The first `count` halves a binding holds.
std::vector<float> HdrHalves(const mtl_standin::Binding& binding, size_t count) {
    std::vector<float> values = MetalBindingHalves(binding);
    // Trims a longer binding and fills a shorter one with zeros, so the result compares with an
    // expectation of exactly count values.
    values.resize(count);
    return values;
}

// W identity, B 0, one unit ramp per channel from 0, P = (1/3, 1/3, 1/3), p 0:
// the guide is the mean of the channels' positive parts, clamped to [0, 1].
std::shared_ptr<HdrGuideLayerResource> HdrMeanResource(DataType type = DATA_TYPE_FLOAT) {
    auto resource = std::make_shared<HdrGuideLayerResource>();
    resource->ccm_weight = BlobFactory::Buffer({1, 0, 0, 0, 1, 0, 0, 0, 1}, type);
    resource->ccm_bias = BlobFactory::Buffer({0, 0, 0}, type);
    resource->shifts = BlobFactory::Buffer(std::vector<float>(12, 0.0f), type);
    // Four values per channel, at index 4c + k: the first ramp of a channel has slope 1 and the
    // other three slope 0, so they add nothing.
    resource->slopes = BlobFactory::Buffer({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, type);
    resource->projection_weight = BlobFactory::Buffer({1.0f / 3, 1.0f / 3, 1.0f / 3}, type);
    resource->projection_bias = BlobFactory::Buffer({0}, type);
    return resource;
}

TEST(MetalHdrGuideTest, IdentityRampsGiveTheClampedChannelMean) {
    // Values up to 1.5 let some channel means pass 1, which brings the upper clamp into play.
    const std::vector<float> input = nimbo_test::RandomFloats(2 * 3 * 24, 11, 0.0f, 1.5f);
    MetalDispatchProbe h_probe(LAYER_HDRGUIDE, nullptr, HdrMeanResource());
    MetalLayerHarness& h = h_probe.harness;
    h.AddInput({2, 3, 4, 6}, DATA_TYPE_FLOAT, input);
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].kernel, "hdr_guide");
    const MTLSize grid = DispatchGrid(dispatches[0]);
    // One thread per pixel, 4 * 6 = 24, and one row per batch item.
    EXPECT_EQ(grid.width, 24u);
    EXPECT_EQ(grid.height, 2u);
    EXPECT_EQ(grid.depth, 1u);
    const std::vector<float> out = h.OutputValues();
    // The guide has a single channel: 2 items of 24 pixels.
    ASSERT_EQ(out.size(), 48u);
    for (size_t n = 0; n < 2; ++n) {
        for (size_t p = 0; p < 24; ++p) {
            // A batch item takes 3 * 24 = 72 floats and a channel plane 24, so offsets 0, 24 and
            // 48 are the three channels of one pixel. Item 1, pixel 5 starts at 77. The inputs are
            // rounded to halves first because the Metal blob stores them so.
            const float* pixel = &input[n * 72 + p];
            const float mean = (HalfRounded(pixel[0]) + HalfRounded(pixel[24]) + HalfRounded(pixel[48])) / 3.0f;
            EXPECT_NEAR(out[n * 24 + p], std::min(mean, 1.0f), 2e-3f) << n << " " << p;
        }
    }
}

TEST(MetalHdrGuideTest, WeightsAreLaidOutInFourLaneVectors) {
    auto resource = std::make_shared<HdrGuideLayerResource>();
    // The values differ from one another across the matrix, bias, shifts and slopes, so a swapped
    // row, column or array shows up in the bindings.
    resource->ccm_weight = BlobFactory::Buffer({1, 2, 3, 4, 5, 6, 7, 8, 9}, DATA_TYPE_HALF);
    resource->ccm_bias = BlobFactory::Buffer({10, 11, 12}, DATA_TYPE_HALF);
    // T[c][k] = 20 + 4c + k, S[c][k] = 40 + 4c + k.
    std::vector<float> shifts(12), slopes(12);
    for (int i = 0; i < 12; ++i) {
        shifts[i] = 20.0f + i;
        slopes[i] = 40.0f + i;
    }
    resource->shifts = BlobFactory::Buffer(shifts, DATA_TYPE_HALF);
    resource->slopes = BlobFactory::Buffer(slopes);
    // P float, p half: each read in its own type.
    resource->projection_weight = BlobFactory::Buffer({0.25f, 0.5f, 0.125f});
    resource->projection_bias = BlobFactory::Buffer({0.75f}, DATA_TYPE_HALF);
    MetalDispatchProbe h_probe(LAYER_HDRGUIDE, nullptr, resource);
    MetalLayerHarness& h = h_probe.harness;
    h.AddInput({1, 3, 2, 2});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    const auto& b = dispatches[0].buffers;
    // A row of three weights takes one four-lane vector with a zero in the last lane, and a vector
    // of zeros completes the 16 halves.
    EXPECT_EQ(HdrHalves(b.at(3), 16), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 0}));
    EXPECT_EQ(HdrHalves(b.at(4), 4), (std::vector<float>{10, 11, 12, 0}));
    // Slopes and shifts are transposed: the source keeps four values per channel, the buffer one
    // vector per k with the three channels side by side. For k = 0 the slopes 40 + 4c give 40, 44,
    // 48, then a zero for the spare lane.
    EXPECT_EQ(HdrHalves(b.at(5), 16), (std::vector<float>{40, 44, 48, 0, 41, 45, 49, 0, 42, 46, 50, 0, 43, 47, 51, 0}));
    EXPECT_EQ(HdrHalves(b.at(6), 16), (std::vector<float>{20, 24, 28, 0, 21, 25, 29, 0, 22, 26, 30, 0, 23, 27, 31, 0}));
    // The projection bias takes the fourth lane beside the three weights. These values are exact
    // in half precision, so strict equality holds.
    EXPECT_EQ(HdrHalves(b.at(7), 4), (std::vector<float>{0.25f, 0.5f, 0.125f, 0.75f}));
    EXPECT_EQ(b.at(2).Words(), (std::vector<int32_t>{2, 2, 4, 1, 2, 2, 4, 1, 0, 1}));
}

TEST(MetalHdrGuideTest, AFailedUploadKeepsTheEarlierBuffersForTheNextReshape) {
    auto resource = HdrMeanResource();
    // Int8 is refused for the shifts, which stops Init after the matrix, bias and slopes have been
    // uploaded.
    resource->shifts = BlobFactory::Buffer(std::vector<float>(12, 0.0f), DATA_TYPE_INT8);
    MetalDispatchProbe h_probe(LAYER_HDRGUIDE, nullptr, resource);
    MetalLayerHarness& h = h_probe.harness;
    h.AddInput({1, 3, 2, 2}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(12, 12, 0.0f, 1.0f));
    h.AddOutput();
    Status status = h.Init();
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "k_handle DataType is not supported");

    // New values everywhere: only the buffers not yet made take them.
    const auto doubled = [](std::vector<float> v) {
        for (float& x : v) x *= 2.0f;
        return v;
    };
    // The harness holds the same resource object, so the arrays replaced here are what Reshape
    // reads.
    resource->ccm_weight = BlobFactory::Buffer(doubled({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    resource->ccm_bias = BlobFactory::Buffer({0.5f, 0.5f, 0.5f});
    resource->slopes = BlobFactory::Buffer(doubled({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    resource->shifts = BlobFactory::Buffer(std::vector<float>(12, 0.25f));
    resource->projection_weight = BlobFactory::Buffer({0.5f, 0.25f, 0.25f});
    ASSERT_EQ(h.Reshape(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
    ASSERT_EQ(dispatches.size(), 1u);
    const auto& b = dispatches[0].buffers;
    // Bindings 3 to 5 were made before the failure and keep their first values: the weight is 1
    // and not 2, the bias 0 and not 0.5, the slopes 1 and not 2.
    EXPECT_EQ(HdrHalves(b.at(3), 4), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(HdrHalves(b.at(4), 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(HdrHalves(b.at(5), 4), (std::vector<float>{1, 1, 1, 0}));
    // The shifts failed and the projection comes after them, so bindings 6 and 7 take the new
    // values. The projection's last lane is the bias of 0, which was not replaced.
    EXPECT_EQ(HdrHalves(b.at(6), 4), (std::vector<float>{0.25f, 0.25f, 0.25f, 0}));
    EXPECT_EQ(HdrHalves(b.at(7), 4), (std::vector<float>{0.5f, 0.25f, 0.25f, 0}));
}

TEST(MetalHdrGuideTest, ArraysOfOtherTypesOrSizesFailInit) {
    struct Case {
        const char* name;
        // A pointer to member selects the single array to replace, so one loop can spoil a
        // different array in each row.
        RawBuffer HdrGuideLayerResource::*array;
        RawBuffer replacement;
        const char* message;
    };
    const Case cases[] = {
        {"int8 weight", &HdrGuideLayerResource::ccm_weight, BlobFactory::Buffer(nimbo_test::Ramp(9), DATA_TYPE_INT8),
         "conv_res DataType is not supported"},
        {"int32 slopes", &HdrGuideLayerResource::slopes, BlobFactory::Buffer(nimbo_test::Ramp(12), DATA_TYPE_INT32),
         "k_handle DataType is not supported"},
        {"int8 projection bias", &HdrGuideLayerResource::projection_bias, BlobFactory::Buffer({1}, DATA_TYPE_INT8),
         "b_handle DataType is not supported"},
        // More values than the kernel reads; fewer, which no device reads,
        // the layer refuses below.
        {"a half bias of four", &HdrGuideLayerResource::ccm_bias,
         BlobFactory::Buffer(nimbo_test::Ramp(4), DATA_TYPE_HALF), "Error: Invalid model, buffer has wrong byte size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that no earlier replacement is carried along.
        auto resource = HdrMeanResource();
        (*resource).*c.array = c.replacement;
        MetalLayerHarness h(LAYER_HDRGUIDE, nullptr, resource);
        h.AddInput({1, 3, 2, 2});
        h.AddOutput();
        const Status status = h.Init();
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), c.message);
    }
    // Eight weights where the matrix needs nine. This and the missing resource end in a parameter
    // error, unlike the model errors above.
    auto eight = HdrMeanResource();
    eight->ccm_weight = BlobFactory::Buffer(nimbo_test::Ramp(8));
    const std::shared_ptr<LayerResource> resources[] = {nullptr, eight};
    for (const std::shared_ptr<LayerResource>& resource : resources) {
        MetalLayerHarness h(LAYER_HDRGUIDE, nullptr, resource);
        h.AddInput({1, 3, 2, 2});
        h.AddOutput();
        const Status status = h.Init();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        // rfind from position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the text open.
        EXPECT_EQ(status.message().rfind("HdrGuideLayer layer: ", 0), 0u) << status.message();
    }
}

}  // namespace
}  // namespace krni
