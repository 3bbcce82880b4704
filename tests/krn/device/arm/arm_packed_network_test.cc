#include <gtest/gtest.h>

#include "support/small_nets.h"

namespace krni {
namespace {

// The test kit's small networks, packed with the own-format writer, give on
// the ARM device what the CPU device gives, within the float tolerance (the
// arg max network's int32 "index" included).
TEST(ArmPackedNetworkTest, SmallNetworksAgreeWithTheCpuDevice) {
    for (const nimbo_test::SmallNet& net : nimbo_test::SmallNets()) {
        SCOPED_TRACE(net.name);
        nimbo_test::ExpectNetworkMatchesNaive(net.graph(), DEVICE_ARM, net.inputs);
    }
}

}  // namespace
}  // namespace krni
