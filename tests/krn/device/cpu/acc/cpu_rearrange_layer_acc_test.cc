/*
 * Runs CPU layers that rearrange or remap small blobs: pixel shuffle, reorg, channel shuffle,
 * histogram, HDR guide and matrix inverse. A test makes its blobs through a BlobFactory and hands
 * them with a param to RunAcc, which returns a status. The accepted run is checked with ASSERT, so
 * that output values are compared only after a success. Refusals follow and compare the status
 * code or its message. Values reads a blob back as floats, also when it holds int32.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

TEST(CpuRearrangeLayerAccTest, DepthAndSpace) {
    BlobFactory blobs;
    PixelShuffleLayerParam shuffle;
    shuffle.upscale_factor = 2;
    Blob* out              = blobs.Make({1, 1, 2, 2});
    ASSERT_EQ(RunAcc(LAYER_PIXEL_SHUFFLE, &shuffle, nullptr, {blobs.Make({1, 4, 1, 1}, DATA_TYPE_FLOAT, {1, 2, 3, 4})},
                     {out}),
              KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{1, 2, 3, 4}));

    // With one input channel and a single 2x2 block both modes must give the same order: the
    // block's values, row by row, become channels 0 to 3.
    for (int mode : {0, 1}) {
        ReorgLayerParam reorg;
        reorg.stride = 2;
        reorg.mode   = mode;
        Blob* deep   = blobs.Make({1, 4, 1, 1});
        ASSERT_EQ(RunAcc(LAYER_REORG, &reorg, nullptr, {blobs.Make({1, 1, 2, 2}, DATA_TYPE_FLOAT, {1, 2, 3, 4})},
                         {deep}),
                  KRN_OK);
        EXPECT_EQ(BlobFactory::Values(deep), (std::vector<float>{1, 2, 3, 4}));
    }
    // Refusals: another type (was "OK" with nothing written), a factor that
    // does not divide the channels, an unknown reorg mode.
    Blob* half = blobs.Make({1, 4, 1, 1}, DATA_TYPE_HALF);
    EXPECT_EQ(RunAcc(LAYER_PIXEL_SHUFFLE, &shuffle, nullptr, {half}, {blobs.Make({1, 1, 2, 2}, DATA_TYPE_HALF)})
                  .message(),
              "Error: CpuPixelShuffleLayerAcc layer acc dont support datatype");
    // A factor of 2 needs a multiple of 2 * 2 = 4 channels, and 3 is none.
    EXPECT_EQ(RunAcc(LAYER_PIXEL_SHUFFLE, &shuffle, nullptr, {blobs.Make({1, 3, 1, 1})}, {blobs.Make({1, 1, 2, 2})}),
              KRNERR_PARAM_ERR);
    ReorgLayerParam bad;
    bad.stride = 2;
    bad.mode   = 2;
    EXPECT_EQ(RunAcc(LAYER_REORG, &bad, nullptr, {blobs.Make({1, 1, 2, 2})}, {blobs.Make({1, 4, 1, 1})}),
              KRNERR_PARAM_ERR);
}

TEST(CpuRearrangeLayerAccTest, ChannelShuffle) {
    BlobFactory blobs;
    ShuffleLayerParam param;
    param.group = 2;
    Blob* out   = blobs.Make({1, 6, 1, 1});
    ASSERT_EQ(RunAcc(LAYER_SHUFFLE_CHANNEL, &param, nullptr,
                     {blobs.Make({1, 6, 1, 1}, DATA_TYPE_FLOAT, {0, 1, 2, 3, 4, 5})}, {out}),
              KRN_OK);
    // Two groups of three, {0, 1, 2} and {3, 4, 5}, are read column by column: 0, 3, then 1, 4,
    // then 2, 5.
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{0, 3, 1, 4, 2, 5}));
    param.group = 4;
    EXPECT_EQ(RunAcc(LAYER_SHUFFLE_CHANNEL, &param, nullptr, {blobs.Make({1, 6, 1, 1})}, {out}), KRNERR_PARAM_ERR);
}

TEST(CpuRearrangeLayerAccTest, HistogramCountsInt32) {
    BlobFactory blobs;
    LayerParam plain;
    // The output length sets the number of bins, here for the values 0 to 2.
    Blob* bins = blobs.Make({3}, DATA_TYPE_INT32);
    ASSERT_EQ(RunAcc(LAYER_HISTOGRAM, &plain, nullptr, {blobs.Make({3}, DATA_TYPE_INT32, {0, 2, 2})}, {bins}),
              KRN_OK);
    EXPECT_EQ(BlobFactory::Values(bins), (std::vector<float>{1, 0, 2}));
    Blob* fresh = blobs.Make({3}, DATA_TYPE_INT32);
    // The value 3 is one past the last bin, so counting it would write outside the output.
    EXPECT_EQ(RunAcc(LAYER_HISTOGRAM, &plain, nullptr, {blobs.Make({1}, DATA_TYPE_INT32, {3})}, {fresh}),
              KRNERR_PARAM_ERR);
    EXPECT_EQ(RunAcc(LAYER_HISTOGRAM, &plain, nullptr, {blobs.Make({1}, DATA_TYPE_FLOAT)}, {fresh}),
              KRNERR_MODEL_ERR);
}

TEST(CpuRearrangeLayerAccTest, HdrGuideIdentityClampsChannelZero) {
    HdrGuideLayerResource resource;
    resource.ccm_weight        = BlobFactory::Buffer({1, 0, 0, 0, 1, 0, 0, 0, 1});
    resource.ccm_bias          = BlobFactory::Buffer({0, 0, 0});
    // Four shifts and four slopes per channel; with the first slope of each four at 1 and the rest
    // 0, the curve passes its input through.
    resource.shifts            = BlobFactory::Buffer(std::vector<float>(12, 0));
    resource.slopes            = BlobFactory::Buffer({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    // The projection keeps channel 0 alone, so the 9s in the other two channels must not show in
    // the output.
    resource.projection_weight = BlobFactory::Buffer({1, 0, 0});
    resource.projection_bias   = BlobFactory::Buffer({0});
    BlobFactory blobs;
    LayerParam plain;
    Blob* in  = blobs.Make({1, 3, 1, 3}, DATA_TYPE_FLOAT, {-1, 0.25f, 2, 9, 9, 9, 9, 9, 9});
    Blob* out = blobs.Make({1, 1, 1, 3});
    ASSERT_EQ(RunAcc(LAYER_HDRGUIDE, &plain, &resource, {in}, {out}), KRN_OK);
    // -1 is raised to 0, 0.25 passes unchanged and 2 is cut to 1.
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{0, 0.25f, 1}));
    resource.projection_bias = RawBuffer();
    EXPECT_EQ(RunAcc(LAYER_HDRGUIDE, &plain, &resource, {in}, {out}), KRNERR_PARAM_ERR);
}

TEST(CpuRearrangeLayerAccTest, Inverse2x2) {
    BlobFactory blobs;
    LayerParam plain;
    Blob* out = blobs.Make({1, 2, 2});
    ASSERT_EQ(RunAcc(LAYER_INVERSE, &plain, nullptr, {blobs.Make({1, 2, 2}, DATA_TYPE_FLOAT, {2, 0, 0, 4})}, {out}),
              KRN_OK);
    const std::vector<float> v = BlobFactory::Values(out);
    EXPECT_EQ(v, (std::vector<float>{0.5f, 0, 0, 0.25f}));
    // The determinant is 8 and the off-diagonal terms are -0 / 8 = -0. The comparison above takes
    // -0 and 0 as equal, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(v[1]) && std::signbit(v[2]));
    EXPECT_EQ(RunAcc(LAYER_INVERSE, &plain, nullptr, {blobs.Make({3, 3})}, {blobs.Make({3, 3})}), KRNERR_PARAM_ERR);
}

}  // namespace
}  // namespace krni
