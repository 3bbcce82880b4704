/*
 * Pins the values that NetworkConfig and ModelConfig hold when a caller sets nothing, and checks
 * that copying a NetworkConfig keeps enum values cast from plain integers.
 */
#include "krn/core/common.h"

#include <gtest/gtest.h>

namespace krni {
namespace {

TEST(ConfigTest, Defaults) {
    NetworkConfig net;
    EXPECT_EQ(net.device_type, DEVICE_ARM);
    EXPECT_EQ(net.device_id, 0);
    EXPECT_EQ(net.data_format, DATA_FORMAT_AUTO);
    EXPECT_EQ(net.network_type, NETWORK_TYPE_AUTO);
    EXPECT_EQ(net.share_memory_mode, SHARE_MEMORY_MODE_DEFAULT);
    EXPECT_TRUE(net.library_path.empty());
    EXPECT_EQ(net.precision, PRECISION_AUTO);
    EXPECT_TRUE(net.cache_path.empty());
    EXPECT_FALSE(net.enable_tune_kernel);

    ModelConfig model;
    EXPECT_EQ(model.model_type, 2);
    EXPECT_TRUE(model.params.empty());

    // Values without a name survive.
    net.device_type = static_cast<DeviceType>(0x1020);
    net.precision   = static_cast<Precision>(3);
    // A copy that mapped 0x1020 or 3 to some named value would fail the comparisons below.
    NetworkConfig copy = net;
    EXPECT_EQ(copy.device_type, 0x1020);
    EXPECT_EQ(copy.precision, 3);
}

}  // namespace
}  // namespace krni
