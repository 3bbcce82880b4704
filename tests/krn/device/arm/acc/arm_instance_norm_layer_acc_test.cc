/*
 * Checks the ARM instance norm layer, which normalises every channel plane of each item by its own
 * mean and variance and then applies a scale and a bias per channel. A small hand-computed case
 * shows that the model's epsilon is used and that padding is written as zero. A table of bad calls
 * fixes the error reported for each, and random data is compared with the CPU device, including
 * data far from zero.
 */
#include "krn/device/arm/acc/arm_instance_norm_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

std::shared_ptr<InstanceNormLayerResource> InstanceNormConstants(const std::vector<float>& scale,
                                                                 const std::vector<float>& bias) {
    auto res = std::make_shared<InstanceNormLayerResource>();
    res->scale_handle = BlobFactory::Buffer(scale);
    res->bias_handle = BlobFactory::Buffer(bias);
    return res;
}

TEST(ArmInstanceNormTest, ModelEpsilonAndZeroPadLanes) {
    auto param = std::make_shared<InstanceNormLayerParam>();
    param->eps = 1e-3f;
    // Only the last two channels, which share the second block with the padding, get a bias.
    std::vector<float> scale(6, 1.0f), bias = {0, 0, 0, 0, 0.5f, -0.5f};
    ArmLayerHarness h(LAYER_INST_BATCH_NORM, param, InstanceNormConstants(scale, bias));
    // Channel 0 holds 0 and 0.02 (variance 1e-4), channel 4 is constant.
    std::vector<float> values(12, 3.0f);
    values[0] = 0.0f;
    values[1] = 0.02f;
    Blob* in = h.AddInput({1, 6, 1, 2}, DATA_TYPE_FLOAT, values);
    // Block 2 starts at raw[8], after four lanes of two pixels, and lane 2 would be channel 6,
    // which does not exist. The value is planted after AddInput has filled the blob, to show that
    // it does not reach the output.
    BlobData<float>(in)[8 + 2] = 9.0f;  // a pad lane of block 2
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    // The mean is 0.01, so the deviations are -0.01 and 0.01 and the result is about 0.30. An
    // epsilon of 1e-5 would give about 0.95 instead.
    const float expected = 0.01f / std::sqrt(1e-4f + 1e-3f);
    EXPECT_NEAR(out[1], expected, 1e-5f);
    EXPECT_NEAR(out[0], -expected, 1e-5f);
    EXPECT_EQ(out[8], 0.5f);  // a constant plane becomes the bias
    EXPECT_EQ(out[10], -0.5f);
    const float* raw = BlobData<float>(h.output(0));
    // Lanes 2 and 3 of the second block are checked at both pixels.
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(raw[8 + p * 4 + 2], 0.0f);
        EXPECT_EQ(raw[8 + p * 4 + 3], 0.0f);
    }
}

TEST(ArmInstanceNormTest, RefusedCalls) {
    BlobFactory blobs;
    Blob* blob = blobs.Make({1, 3, 1, 1});
    blob->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
    blobs.Allocate(blob, 16);
    Blob* half = blobs.Make({1, 3, 1, 1}, DATA_TYPE_HALF);
    // Two scales for three channels and no bias. The first and last cases use it too, so they also
    // show that a null param and a bad data type are reported before the constants are compared
    // with the channels.
    auto short_scale = InstanceNormConstants({1, 1}, {});
    InstanceNormLayerParam param;
    const struct {
        LayerParam* param;
        InstanceNormLayerResource* resource;
        Blob* input;
        int code;
        const char* message;
    } cases[] = {
        {nullptr, short_scale.get(), blob, KRNERR_PARAM_ERR, "Error: param is nil"},
        {&param, nullptr, blob, KRNERR_MODEL_ERR, "Error: layer resource is nil"},
        {&param, short_scale.get(), blob, KRNERR_PARAM_ERR, "Error: instance norm constants do not match channels"},
        {&param, short_scale.get(), half, KRNERR_MODEL_ERR, "Error: layer acc dont support datatype"},
    };
    for (const auto& c : cases) {
        const Status status =
            nimbo_test::RunAcc(LAYER_INST_BATCH_NORM, c.param, c.resource, {c.input}, {blob}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(ArmInstanceNormTest, MatchesTheCpuDevice) {
    // Small variances, where the model's epsilon (1e-3 here) matters.
    auto wide_eps = std::make_shared<InstanceNormLayerParam>();
    // Values spread evenly over -0.05 to 0.05 have a variance of about 8e-4, close to this
    // epsilon, so ignoring it would change the result clearly.
    wide_eps->eps = 1e-3f;
    nimbo_test::ExpectArmMatchesNaive(
        LAYER_INST_BATCH_NORM, wide_eps,
        [&](LayerHarness& h) {
            h.AddInput({1, 5, 3, 3}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(45, 7, -0.05f, 0.05f));
            h.AddOutput();
        },
        InstanceNormConstants(std::vector<float>(5, 1.0f), std::vector<float>(5, 0.0f)));
    // Planes of 12 (a tail of quads alone) and of 35 (eight quads in the
    // chains); around 0, and around 4000 and -30000 with the same spread,
    // where the variance is taken around the mean and a float mean's
    // rounding is taken out of each deviation.
    const struct {
        int channels;
        DimsVector plane;
        float offset;
    } cases[] = {
        {1, {4, 3}, 0.0f},     {3, {4, 3}, 0.0f},      {4, {4, 3}, 0.0f}, {6, {4, 3}, 0.0f},
        {13, {4, 3}, 0.0f},    {6, {5, 7}, 0.0f},      {6, {5, 7}, 4000.0f}, {5, {4, 3}, -30000.0f},
    };
    for (const auto& c : cases) {
        const int channels = c.channels;
        SCOPED_TRACE(testing::Message() << "c" << channels << " offset " << c.offset);
        auto res = InstanceNormConstants(nimbo_test::RandomFloats(channels, 4), nimbo_test::RandomFloats(channels, 5));
        const DimsVector dims = {2, channels, c.plane[0], c.plane[1]};
        std::vector<float> values =
            nimbo_test::RandomFloats(2 * channels * c.plane[0] * c.plane[1], 6, -3.0f, 3.0f);
        // Near 30000 a square is about 9e8, where floats are 64 apart, while the variance here is
        // about 3. Subtracting the squared mean from a float mean of squares would therefore lose
        // it.
        for (float& v : values) v += c.offset;
        nimbo_test::ExpectArmMatchesNaive(
            LAYER_INST_BATCH_NORM, std::make_shared<InstanceNormLayerParam>(),
            [&](LayerHarness& h) {
                h.AddInput(dims, DATA_TYPE_FLOAT, values);
                h.AddOutput();
            },
            res);
    }
}

}  // namespace
}  // namespace krni
