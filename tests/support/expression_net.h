#ifndef NIMBO_TESTS_SUPPORT_EXPRESSION_NET_H_
#define NIMBO_TESTS_SUPPORT_EXPRESSION_NET_H_

#include <string>

#include "support/packed_net.h"

namespace nimbo_test {

// The tiny stand-in of a 3D bundle's expression network: input "data" (1, 3,
// height, width), global average pooling, then two inner products on the
// three channel means m: "exp" with 52 outputs, exp[j] = m[j mod 3] + j, and
// "pose" with 6 outputs, pose[j] = −m[j mod 3] (it sorts after "exp").
// exp_outputs changes the length of "exp" (a network that gives too few).
PackedNet ExpressionNet(int height = 8, int width = 12, int exp_outputs = 52);

// Writes a bundle's network pair into dir: "deepface.corvproto.kzt" (the
// description enciphered under key) and "deepface.corvmodel" (plain).
// Returns false when a file could not be written.
bool WriteDeepFacePair(const std::string& dir, const PackedNet& net, const std::string& key);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_EXPRESSION_NET_H_
