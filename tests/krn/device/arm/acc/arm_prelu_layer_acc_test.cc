/*
 * Checks that the ARM PReLU multiplies negative values by a slope and passes the others through,
 * with one slope for all channels or one for each. PReluShared and PReluSlopes build the param and
 * the resource that ArmLayerHarness runs. Raw reads of the output check pad lanes and bfloat16
 * bits, RunAcc checks the refused inputs, and a random case is compared with the CPU device.
 */
#include "krn/device/arm/acc/arm_prelu_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

std::shared_ptr<PReluLayerParam> PReluShared(int channel_shared) {
    auto param = std::make_shared<PReluLayerParam>();
    param->channel_shared = channel_shared;
    return param;
}

// The slopes are given as floats and stored in the buffer as the requested type, so the same list
// can test a half resource.
std::shared_ptr<PReluLayerResource> PReluSlopes(const std::vector<float>& slopes, DataType type = DATA_TYPE_FLOAT) {
    auto res = std::make_shared<PReluLayerResource>();
    res->slope_handle = BlobFactory::Buffer(slopes, type);
    return res;
}

TEST(ArmPReluTest, SharedAndPerChannelSlopes) {
    // channel_shared 0 with a single slope acts as shared; a half slope is widened.
    for (const auto& setup : {std::make_pair(1, DATA_TYPE_FLOAT), std::make_pair(0, DATA_TYPE_HALF)}) {
        ArmLayerHarness h(LAYER_PRELU, PReluShared(setup.first), PReluSlopes({0.25f}, setup.second));
        // Four channels at one position fill one block: -4 * 0.25 = -1, 3 passes unchanged, and
        // negative zero and NaN must keep their nature.
        h.AddInput({1, 4, 1, 1}, DATA_TYPE_FLOAT, {-4, 3, -0.0f, NAN});
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> out = h.OutputValues();
        EXPECT_EQ(out[0], -1.0f);
        EXPECT_EQ(out[1], 3.0f);
        // -0.0f == 0.0f is true, so the sign bit has to be tested separately.
        EXPECT_TRUE(out[2] == 0.0f && std::signbit(out[2]));
        EXPECT_TRUE(std::isnan(out[3]));
    }
    ArmLayerHarness h(LAYER_PRELU, PReluShared(0), PReluSlopes({0.5f, 2.0f, 3.0f}));
    Blob* in = h.AddInput({1, 3, 1, 2}, DATA_TYPE_FLOAT, {-2, 1, -2, -1, 4, -1});
    // Three channels leave lane 3 unused. No slope belongs to it, and the check below expects -5
    // to come out as zero; that comparison does not tell -0 from 0.
    BlobData<float>(in)[3] = -5.0f;  // a pad lane
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{-1, 1, -4, -2, 4, -3}));
    EXPECT_EQ(BlobData<float>(h.output(0))[3], -0.0f);
}

TEST(ArmPReluTest, Bfloat16Truncates) {
    ArmLayerHarness h(LAYER_PRELU, PReluShared(1), PReluSlopes({0.1f}));
    h.AddInput({1, 1, 1, 1}, DATA_TYPE_BFP16, {-1.0f});
    h.AddOutput("", DATA_TYPE_BFP16);
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // -0.1f has the bits 0xBDCCCCCD. Keeping the upper half gives 0xBDCC, whereas rounding to
    // nearest would give 0xBDCD.
    EXPECT_EQ(BlobData<bfp16_struct>(h.output(0))[0].w, 0xBDCC);
}

TEST(ArmPReluTest, RefusedRecords) {
    BlobFactory blobs;
    Blob* blob = nimbo_test::MakeArmBlob(blobs, {1, 3, 1, 1}, DATA_FORMAT_NC4HW4);
    // Copying the object keeps it alive after the temporary shared_ptr is gone, so its address can
    // be used in the table.
    PReluLayerParam per_channel = *PReluShared(0);
    auto two = PReluSlopes({1, 2});
    auto three = PReluSlopes({1, 2, 3});
    // A missing param and a missing resource share one message; two slopes for three channels are
    // neither shared nor one per channel.
    const struct {
        LayerParam* param;
        LayerResource* resource;
        const char* message;
    } cases[] = {
        {&per_channel, nullptr, "Error: param is nil"},
        {nullptr, three.get(), "Error: param is nil"},
        {&per_channel, two.get(), "Error: PReLU slope count does not match channels"},
    };
    for (const auto& c : cases) {
        const Status status = nimbo_test::RunAcc(LAYER_PRELU, c.param, c.resource, {blob}, {blob}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), KRNERR_PARAM_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(ArmPReluTest, MatchesTheCpuDevice) {
    // Five channels put a single used lane in the second block, and the slope -0.3 turns the
    // negative inputs of its channel positive.
    const auto values = nimbo_test::RandomFloats(2 * 5 * 3 * 4, 31, -2.0f, 2.0f);
    nimbo_test::ExpectArmMatchesNaive(
        LAYER_PRELU, PReluShared(0),
        [&](LayerHarness& h) {
            h.AddInput({2, 5, 3, 4}, DATA_TYPE_FLOAT, values);
            h.AddOutput();
        },
        PReluSlopes({0.1f, 0.2f, -0.3f, 0.4f, 0.5f}));
}

}  // namespace
}  // namespace krni
