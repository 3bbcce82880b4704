/*
 * Checks the CPU normalisation layers against values worked out by hand or by a reference in
 * double. Standardise covers the instance, layer and group kinds, which differ only in how many
 * consecutive values share a mean and variance and in which scale and bias a value takes. Most
 * cases build blobs, run a single acc through RunAcc and read the output back; one goes through a
 * whole layer with Init and Forward. Refusals are checked by status, and by message where one
 * status could have several causes.
 */
#include "krn/device/cpu/acc/cpu_norm_layer_acc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/group_norm_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/test_values.h"
#include "support/expect_near.h"

namespace krni {
namespace {

using nimbo_test::ExpectNear;

// Values of both signs and several sizes, so statistics over a channel differ.
std::vector<float> NormWave(int n) {
    return nimbo_test::Wave(n, 2.0f);
}

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

// Standardises groups of n consecutive values in double with per-value scale
// and bias selected by `weight_of(k)` for value k.
template <typename WeightOf>
std::vector<double> Standardise(const std::vector<float>& x, int n, float eps, const std::vector<float>& scale,
                                const std::vector<float>& bias, WeightOf weight_of) {
    std::vector<double> y(x.size());
    // Groups lie back to back in the flat data, so n has to divide the size; values left over
    // would stay 0 in the result.
    for (size_t g = 0; g < x.size() / n; ++g) {
        double mean = 0, var = 0;
        for (int i = 0; i < n; ++i) mean += x[g * n + i];
        mean /= n;
        for (int i = 0; i < n; ++i) var += (x[g * n + i] - mean) * (x[g * n + i] - mean);
        var /= n;
        for (int i = 0; i < n; ++i) {
            const size_t k = g * n + i;
            const int w    = weight_of(k);
            // eps is added to the variance inside the root, so a constant group divides 0 by
            // sqrt(eps) and comes out as its bias.
            y[k]           = (x[k] - mean) / std::sqrt(var + eps) * scale[w] + bias[w];
        }
    }
    return y;
}

TEST(CpuNormLayerAccTest, BatchNormAndScaleMapPerChannel) {
    for (LayerType type : {LAYER_BATCH_NORM, LAYER_BATCH_NORM_EX, LAYER_SCALE}) {
        SCOPED_TRACE(type);
        BatchNormLayerResource shared;
        // A single scale value serves both channels, and with no bias handle set nothing is added.
        shared.scale_handle = BlobFactory::Buffer({2.0f});
        BatchNormLayerResource per_channel;
        // The channel is axis 1, so values 1, 2, 5, 6 belong to channel 0 and 3, 4, 7, 8 to
        // channel 1. The value 3 becomes 3 * 2 - 1 = 5, and 5 becomes 5 * 1 + 0.5 = 5.5.
        per_channel.scale_handle = BlobFactory::Buffer({1.0f, 2.0f});
        per_channel.bias_handle  = BlobFactory::Buffer({0.5f, -1.0f});
        BlobFactory blobs;
        const std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8};
        Blob* in                   = blobs.Make({2, 2, 2}, DATA_TYPE_FLOAT, x);
        Blob* out                  = blobs.Make({2, 2, 2});
        ASSERT_EQ(RunAcc(type, nullptr, &shared, {in}, {out}), KRN_OK);
        EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{2, 4, 6, 8, 10, 12, 14, 16}));
        ASSERT_EQ(RunAcc(type, nullptr, &per_channel, {in}, {out}), KRN_OK);
        EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{1.5f, 2.5f, 5, 7, 5.5f, 6.5f, 13, 15}));
    }
}

TEST(CpuNormLayerAccTest, BatchNormRefusesShortListsAndTwoByteData) {
    BatchNormLayerResource resource;
    resource.scale_handle = BlobFactory::Buffer({1.0f, 2.0f});
    struct Case {
        DimsVector dims;
        DataType type;
        int status;
    };
    // The first row has three channels for two scale values. The last two rows have matching
    // channels, so there the data type alone is at fault.
    const Case cases[] = {
        {{1, 3, 1}, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR},
        {{4}, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR},
        {{1, 2, 2}, DATA_TYPE_HALF, KRNERR_MODEL_ERR},
        {{1, 2, 2}, DATA_TYPE_BFP16, KRNERR_MODEL_ERR},
    };
    for (const Case& c : cases) {
        BlobFactory blobs;
        Blob* in  = blobs.Make(c.dims, c.type, {1, 1, 1, 1});
        Blob* out = blobs.Make(c.dims, c.type);
        EXPECT_EQ(RunAcc(LAYER_BATCH_NORM, nullptr, &resource, {in}, {out}), c.status);
        // A refused run must leave the output at zero, not partly written.
        for (float v : BlobFactory::Values(out)) EXPECT_EQ(v, 0.0f);
    }
}

TEST(CpuNormLayerAccTest, InstanceNormStandardisesEachPlane) {
    InstanceNormLayerParam param;
    param.eps = 1e-5f;
    InstanceNormLayerResource resource;
    const std::vector<float> scale = {1.5f, -0.5f}, bias = {0.25f, 3.0f};
    resource.scale_handle = BlobFactory::Buffer(scale);
    resource.bias_handle  = BlobFactory::Buffer(bias);
    BlobFactory blobs;
    std::vector<float> x = NormWave(16);
    std::fill(x.begin() + 4, x.begin() + 8, 7.0f);  // a constant plane gives its bias
    Blob* in  = blobs.Make({2, 2, 2, 2}, DATA_TYPE_FLOAT, x);
    Blob* out = blobs.Make({2, 2, 2, 2});
    ASSERT_EQ(RunAcc(LAYER_INST_BATCH_NORM, &param, &resource, {in}, {out}), KRN_OK);
    // k / 4 numbers the planes of 2 x 2 and % 2 turns that into the channel: value 9 lies in plane
    // 2, which is channel 0 of the second batch. Each plane has its own mean, but the batches
    // share scale and bias.
    ExpectNear(BlobFactory::Values(out),
               Standardise(x, 4, param.eps, scale, bias, [](size_t k) { return int(k / 4) % 2; }), 1e-4);
    // Value 5 lies in the constant plane of channel 1, whose bias is 3, hence the tighter
    // tolerance.
    EXPECT_NEAR(BlobFactory::Values(out)[5], 3.0f, 1e-6);

    // Exactly one value per channel: one is not spread, three are not cut.
    for (const std::vector<float>& values : {std::vector<float>{1.5f}, std::vector<float>{1.5f, 1.0f, 2.0f}}) {
        InstanceNormLayerResource other;
        other.scale_handle = BlobFactory::Buffer(values);
        other.bias_handle  = BlobFactory::Buffer(values);
        ::testing::internal::CaptureStderr();
        // The status is kept and checked only after the capture has ended, so a failing check can
        // still print. The capture must also end in each round, since gtest allows one stderr
        // capturer at a time.
        const Status status = RunAcc(LAYER_INST_BATCH_NORM, &param, &other, {in}, {out});
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << values.size();
        EXPECT_EQ(status.message(), "Error: CpuInstanceNormLayerAcc needs one scale and bias per channel");
    }
}

TEST(CpuNormLayerAccTest, LayerAndGroupNorm) {
    BlobFactory blobs;
    const std::vector<float> x = NormWave(24);
    {
        LayerNormLayerParam param;
        // One reduced axis means that the last 4 values share a mean, and scale and bias hold one
        // entry for each position along that axis, not for each channel.
        param.reduce_dims_size         = 1;
        const std::vector<float> scale = {1, 2, 0.5f, -1}, bias = {0, 1, 2, 3};
        Blob* in  = blobs.Make({2, 3, 4}, DATA_TYPE_FLOAT, x);
        Blob* out = blobs.Make({2, 3, 4});
        ASSERT_EQ(RunAcc(LAYER_LAYER_NORM, &param, nullptr,
                         {in, blobs.Make({4}, DATA_TYPE_FLOAT, scale), blobs.Make({4}, DATA_TYPE_FLOAT, bias)}, {out}),
                  KRN_OK);
        ExpectNear(BlobFactory::Values(out),
                   Standardise(x, 4, param.eps, scale, bias, [](size_t k) { return int(k % 4); }), 1e-4);
        // Weights shorter than the normalised extent.
        EXPECT_EQ(RunAcc(LAYER_LAYER_NORM, &param, nullptr,
                         {in, blobs.Make({3}), blobs.Make({3})}, {out}),
                  KRNERR_PARAM_ERR);
    }
    {
        GroupNormLayerParam param;
        // Four channels in 2 groups give 2 channels of 3 values, so 6 values share a mean. Scale
        // and bias still go by channel: value 16 is in channel 16 / 3 % 4 = 1, though its group
        // also holds channel 0.
        param.group                    = 2;
        const std::vector<float> scale = {1, 2, 3, 4}, bias = {0.5f, 0, -1, 2};
        Blob* in  = blobs.Make({2, 4, 3}, DATA_TYPE_FLOAT, x);
        Blob* out = blobs.Make({2, 4, 3});
        ASSERT_EQ(RunAcc(LAYER_GROUP_NORM, &param, nullptr,
                         {in, blobs.Make({4}, DATA_TYPE_FLOAT, scale), blobs.Make({4}, DATA_TYPE_FLOAT, bias)}, {out}),
                  KRN_OK);
        ExpectNear(BlobFactory::Values(out),
                   Standardise(x, 6, param.eps, scale, bias, [](size_t k) { return int(k / 3) % 4; }), 1e-4);
        // Zero groups and a count that does not divide the 4 channels are both refused.
        for (int group : {0, 3}) {
            param.group = group;
            EXPECT_EQ(RunAcc(LAYER_GROUP_NORM, &param, nullptr, {in, blobs.Make({4}), blobs.Make({4})}, {out}),
                      KRNERR_PARAM_ERR);
        }
        // A param of another layer's type must be refused, not read as if it were a group param.
        LayerNormLayerParam other;
        EXPECT_EQ(RunAcc(LAYER_GROUP_NORM, &other, nullptr, {in, blobs.Make({4}), blobs.Make({4})}, {out}),
                  KRNERR_PARAM_ERR);
    }
}

TEST(CpuNormLayerAccTest, LayerNormRunsUnderItsLayer) {
    auto param              = std::make_shared<LayerNormLayerParam>();
    param->reduce_dims_size = 1;
    nimbo_test::LayerHarness h(LAYER_LAYER_NORM, param);
    h.AddInput({1, 2}, DATA_TYPE_FLOAT, {1, 3});
    h.AddInput({2}, DATA_TYPE_FLOAT, {1, 1});
    h.AddInput({2}, DATA_TYPE_FLOAT, {0, 0});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    // The mean of 1 and 3 is 2 and the variance 1, which gives -1 and 1. The tolerance leaves room
    // for eps in the root.
    EXPECT_NEAR(out[0], -1.0f, 1e-4);
    EXPECT_NEAR(out[1], 1.0f, 1e-4);
}

TEST(CpuNormLayerAccTest, LrnDividesAlphaByTheNominalWindow) {
    LRNLayerParam param;
    param.alpha = 0.5f;
    param.beta  = 0.75f;
    param.bias  = 1.0f;
    param.size  = 5;
    BlobFactory blobs;
    const std::vector<float> x = {1, 2, 3, 4};
    Blob* in                   = blobs.Make({1, 4, 1, 1}, DATA_TYPE_FLOAT, x);
    Blob* out                  = blobs.Make({1, 4, 1, 1});
    ASSERT_EQ(RunAcc(LAYER_LRN, &param, nullptr, {in}, {out}), KRN_OK);
    const std::vector<float> y = BlobFactory::Values(out);
    for (int m = 0; m < 4; ++m) {
        double sum = 0;
        // The window of 5 reaches two channels to each side and is cut at channels 0 and 3, yet
        // the divisor below stays 5. For m = 0 the sum is 1 + 4 + 9 = 14, and the base of the
        // power is 14 * 0.5 / 5 + 1 = 2.4.
        for (int k = std::max(0, m - 2); k <= std::min(3, m + 2); ++k) sum += x[k] * x[k];
        EXPECT_NEAR(y[m], x[m] / std::pow(sum * 0.5 / 5 + 1, 0.75), 1e-6) << m;
    }
}

TEST(CpuNormLayerAccTest, NormalizeByChannelNorm) {
    BlobFactory blobs;
    // Two samples of two channels over two positions.
    const std::vector<float> x = {3, 0, 4, 0, 1, 2, 1, 2};
    Blob* in                   = blobs.Make({2, 2, 1, 2}, DATA_TYPE_FLOAT, x);
    Blob* out                  = blobs.Make({2, 2, 1, 2});
    struct Case {
        int p;
        std::vector<float> expected;
    };
    const float r2 = 1 / std::sqrt(2.0f);
    // The norm runs over the two channels at one position. The first position holds 3 and 4: the
    // 2-norm is 5, giving 0.6 and 0.8, while INT_MAX selects the largest magnitude, 4, giving 0.75
    // and 1. The second position is all zero, which yields 0 for p = 2 but NaN for the maximum.
    const Case cases[] = {
        {2, {0.6f, 0, 0.8f, 0, r2, r2, r2, r2}},
        {INT_MAX, {0.75f, NAN, 1, NAN, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        NormalizeLayerParam param;
        param.p = c.p;
        ASSERT_EQ(RunAcc(LAYER_NORMALIZE, &param, nullptr, {in}, {out}), KRN_OK);
        const std::vector<float> y = BlobFactory::Values(out);
        for (size_t i = 0; i < y.size(); ++i) {
            // NaN compares unequal to itself, so these entries need their own test.
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(y[i]));
            } else {
                EXPECT_NEAR(y[i], c.expected[i], 1e-6) << i;
            }
        }
    }
    NormalizeLayerParam across;
    across.across_spatial = 1;
    NormalizeLayerParam axis2;
    axis2.axis = 2;
    // Each param departs from the supported form in one field, and both are refused with the same
    // status and message.
    for (NormalizeLayerParam* param : {&across, &axis2}) {
        Status status = RunAcc(LAYER_NORMALIZE, param, nullptr, {in}, {out});
        EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
        EXPECT_EQ(status.message(), "Error: layer param is not supported now");
    }
}

}  // namespace
}  // namespace krni
