#ifndef NIMBO_TESTS_SUPPORT_NAIVE_STAND_IN_H_
#define NIMBO_TESTS_SUPPORT_NAIVE_STAND_IN_H_

namespace nimbo_test {

// Stand-in for the host device until the library registers one: when no device
// holds NAIVE, registers a HostTestDevice there together with a creator of
// DefaultBlobConverterAcc for NAIVE. Does nothing once a real NAIVE device exists.
void UseNaiveStandIn();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_NAIVE_STAND_IN_H_
