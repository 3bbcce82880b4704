/*
 * Tests the ARM channel shuffle, which splits the channels into groups and then takes one channel
 * from each group in turn. Hand-written orders cover small cases, a comparison with the CPU device
 * covers a larger one, and the rest checks bad group counts and an empty batch.
 */
#include "krn/device/arm/acc/arm_shuffle_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

std::shared_ptr<ShuffleLayerParam> ShuffleGroups(int group) {
    auto param = std::make_shared<ShuffleLayerParam>();
    param->group = group;
    return param;
}

TEST(ArmShuffleTest, ChannelOrderPerGroup) {
    const struct {
        // With group 2, the six channels form {0, 1, 2} and {3, 4, 5}. Taking the first of each,
        // then the second, gives 0, 3, 1, 4, 2, 5. One group, or one channel per group, changes
        // nothing.
        int group;
        std::vector<float> order;
    } cases[] = {
        {2, {0, 3, 1, 4, 2, 5}},
        {3, {0, 2, 4, 1, 3, 5}},
        {1, {0, 1, 2, 3, 4, 5}},
        {6, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        ArmLayerHarness h(LAYER_SHUFFLE_CHANNEL, ShuffleGroups(c.group));
        h.AddInput({1, 6, 1, 1}, DATA_TYPE_FLOAT, {0, 1, 2, 3, 4, 5});
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(h.OutputValues(), c.order) << c.group;
    }
}

TEST(ArmShuffleTest, EmptyBatchAndBadGroups) {
    BlobFactory blobs;
    Blob* in = nimbo_test::MakeArmBlob(blobs, {1, 6, 1, 1}, DATA_FORMAT_NC4HW4);
    Blob* out = nimbo_test::MakeArmBlob(blobs, {1, 6, 1, 1}, DATA_FORMAT_NC4HW4, DATA_TYPE_FLOAT,
                                        std::vector<float>(6, 7.0f));
    // 0 cannot divide anything, 4 does not divide 6, and -2 divides 6 but is negative.
    for (int group : {0, 4, -2}) {
        ShuffleLayerParam param = *ShuffleGroups(group);
        const Status status = nimbo_test::RunAcc(LAYER_SHUFFLE_CHANNEL, &param, nullptr, {in}, {out}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), KRNERR_PARAM_ERR) << group;
        EXPECT_EQ(status.message(), "ArmShuffleLayerAcc has invalid group");
    }
    // The output still holds its initial 7s, so a refused group writes nothing.
    EXPECT_EQ(nimbo_test::ArmBlobValues(out), std::vector<float>(6, 7.0f));
    Blob* empty_in = nimbo_test::MakeArmBlob(blobs, {0, 6, 1, 1}, DATA_FORMAT_NC4HW4);
    Blob* empty_out = nimbo_test::MakeArmBlob(blobs, {0, 6, 1, 1}, DATA_FORMAT_NC4HW4);
    ShuffleLayerParam two = *ShuffleGroups(2);
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_SHUFFLE_CHANNEL, &two, nullptr, {empty_in}, {empty_out}, DEVICE_ARM), KRN_OK);
}

TEST(ArmShuffleTest, MatchesTheCpuDevice) {
    const auto values = nimbo_test::RandomFloats(2 * 10 * 3 * 5, 21);
    // Ten channels leave the third block half filled, and two images check that the shuffle
    // restarts for each.
    nimbo_test::ExpectArmMatchesNaive(LAYER_SHUFFLE_CHANNEL, ShuffleGroups(5), [&](LayerHarness& h) {
        h.AddInput({2, 10, 3, 5}, DATA_TYPE_FLOAT, values);
        h.AddOutput();
    });
}

}  // namespace
}  // namespace krni
