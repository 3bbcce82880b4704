#ifndef NIMBO_TESTS_SDK_DETECTORS_FACE_FEATURE_NETWORK_H_
#define NIMBO_TESTS_SDK_DETECTORS_FACE_FEATURE_NETWORK_H_

#include <string>

#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace nimbo_test {

// A face feature network: input "input" (1, 4, size, size), output "feature"
// (1, 4, 1, 1) = the mean of each converted channel, so F = 4 and a flat
// crop's colour sets its feature.
TinyNetworkFiles WritePooledFaceFeatureNetwork(const ScratchDir& dir, const std::string& name, int size);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SDK_DETECTORS_FACE_FEATURE_NETWORK_H_
