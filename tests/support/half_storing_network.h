#ifndef NIMBO_TESTS_SUPPORT_HALF_STORING_NETWORK_H_
#define NIMBO_TESTS_SUPPORT_HALF_STORING_NETWORK_H_

#include "krn/core/default_network.h"

namespace nimbo_test {

// A network type no real network uses.
constexpr krni::NetworkType kHalfStoringNetworkType = static_cast<krni::NetworkType>(0x7e10);

// The default network, storing every float blob as a half: the network's
// inputs before the first layer, each layer's outputs after it (rounded to
// nearest even). On the CPU device it computes each layer in float from
// halves, as the Metal device does, so that a difference a half's storage
// makes (a value next to an integer before a Ceil, one next to 1 before an
// Asin) shows in a CPU run too.
class HalfStoringNetwork : public krni::DefaultNetwork {
public:
    krni::Status Forward() override;
};

// Registers the network under kHalfStoringNetworkType and returns the type,
// for NetworkConfig::network_type.
krni::NetworkType UseHalfStoringNetwork();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_HALF_STORING_NETWORK_H_
