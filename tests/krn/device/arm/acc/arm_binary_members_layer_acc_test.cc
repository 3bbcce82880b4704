#include "krn/device/arm/acc/arm_binary_members_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "support/arm_layer_harness.h"
#include "support/expect_near.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;

TEST(ArmMinHardSwishTest, HardSwishOfOneInput) {
    auto param = std::make_shared<HardSwishLayerParam>();
    param->alpha = 1.0f / 6.0f;
    param->beta = 0.5f;
    ArmLayerHarness h(LAYER_HARDSWISH, param);
    h.AddInput({1, 6, 1, 1}, DATA_TYPE_FLOAT, {-4, -3, 0, 1, 3, 4});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    nimbo_test::ExpectNear(h.OutputValues(), {0, 0, 0, 2.0 / 3.0, 3, 4}, 1e-6);

    // Another parameter record is refused.
    ArmLayerHarness plain(LAYER_HARDSWISH, std::make_shared<MultidirBroadcastLayerParam>());
    plain.AddInput({1, 2, 1, 1}, DATA_TYPE_FLOAT, {1, 2});
    plain.AddOutput();
    const Status status = plain.Init();
    EXPECT_EQ(static_cast<int>(status), KRNERR_PARAM_ERR);
}

TEST(ArmMinHardSwishTest, MinimumAlsoWithNaNOnEveryPath) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Five channels: the first four in one Float4 group, the fifth in the last.
    const std::vector<float> a = {2, 3, -1, nan, nan}, b = {3, -1.5f, -1, 1, 1};
    ArmLayerHarness h(LAYER_MINIMUM, std::make_shared<MultidirBroadcastLayerParam>());
    h.AddInput({1, 5, 1, 1}, DATA_TYPE_FLOAT, a);
    h.AddInput({1, 5, 1, 1}, DATA_TYPE_FLOAT, b);
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], -1.5f);
    EXPECT_EQ(out[2], -1.0f);
    // a < b fails for a NaN a: the second operand, in the vector lane as in the tail.
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(out[4], 1.0f);
}

}  // namespace
}  // namespace krni
