#ifndef NIMBO_TESTS_SUPPORT_PACKED_LANES_NET_H_
#define NIMBO_TESTS_SUPPORT_PACKED_LANES_NET_H_

#include "support/own_net_generator.h"

namespace nimbo_test {

// Data [1, 1, d] (fed {1, -2, 3, -4} at its own d = 4), the shape
// [3d - 8, 9 - 2d] computed from its dims (Shape, Gather, Cast, Mul, Add,
// Cast: "f5_o"), a Reshape of data to it after dim 0 ("l0_o0") and an Abs
// ("out"): [1, 4, 1] at d = 4 and [1, 1, 3] at d = 3, fewer elements where a
// packed layout keeps four channel lanes at three positions in place of one,
// so that its memory grows threefold.
OwnNet PackedLanesReshapeNet();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_PACKED_LANES_NET_H_
