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

// NaN in either operand gives NaN, in the vector lanes as in the tail; a NaN
// hard swish gate counts as 1, as on the CPU device.
TEST(ArmMinHardSwishTest, NaNOnEveryPath) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Seven channels: the first four in one Float4 group, the rest in the last.
    const std::vector<float> a = {2, 3, -1, nan, 1, nan, 1}, b = {3, -1.5f, -1, 1, nan, 1, nan};
    const struct {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        std::vector<float> expected;
    } cases[] = {
        {LAYER_MINIMUM, std::make_shared<MultidirBroadcastLayerParam>(), {2, -1.5f, -1, nan, nan, nan, nan}},
        {LAYER_MAXIMUM, std::make_shared<MultidirBroadcastLayerParam>(), {3, 3, -1, nan, nan, nan, nan}},
        {LAYER_HARDSWISH, std::make_shared<HardSwishLayerParam>(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ArmLayerHarness h(c.type, c.param);
        h.AddInput({1, 7, 1, 1}, DATA_TYPE_FLOAT, a);
        h.AddInput({1, 7, 1, 1}, DATA_TYPE_FLOAT, b);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> out = h.OutputValues();
        if (c.type == LAYER_HARDSWISH) {
            // A NaN gate (channels 4 and 6) passes the first operand.
            EXPECT_EQ(out[4], 1.0f);
            EXPECT_EQ(out[6], 1.0f);
            EXPECT_TRUE(std::isnan(out[3]) && std::isnan(out[5]));
            continue;
        }
        for (size_t k = 0; k < out.size(); ++k) {
            EXPECT_TRUE(std::isnan(c.expected[k]) ? std::isnan(out[k]) : out[k] == c.expected[k]) << k;
        }
    }
}

}  // namespace
}  // namespace krni
