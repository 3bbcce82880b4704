#include <gtest/gtest.h>

#include <string>

#include "support/small_nets.h"

namespace krni {
namespace {

// The test kit's small networks, packed with the own-format writer, give on
// the ARM device what the CPU device gives, within the float tolerance (the
// arg max network's int32 "index" included), and at low precision within the
// bfloat16 one: layers without a bfloat16 kernel run in float there.
TEST(ArmPackedNetworkTest, SmallNetworksAgreeWithTheCpuDevice) {
    for (Precision precision : {PRECISION_HIGH, PRECISION_LOW}) {
        for (const nimbo_test::SmallNet& net : nimbo_test::SmallNets()) {
            SCOPED_TRACE(std::string(net.name) + (precision == PRECISION_LOW ? " at low precision" : ""));
            nimbo_test::ExpectNetworkMatchesNaive(net.graph(), DEVICE_ARM, net.inputs, precision);
        }
    }
}

}  // namespace
}  // namespace krni
