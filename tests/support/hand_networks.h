#ifndef NIMBO_TESTS_SUPPORT_HAND_NETWORKS_H_
#define NIMBO_TESTS_SUPPORT_HAND_NETWORKS_H_

#include <string>

#include "support/scratch_dir.h"

namespace nimbo_test {

// A hand model directory of tiny networks with the names and shapes the hand
// chain reads and constant outputs, no trained weights, plus a config.ini
// naming their files:
//   pre-detection: "input" 16 x 16 -> 2 scores (0.7, 0.3): a hand;
//   box detector: "input" 4 x 128 x 128 -> "output", "mphm" (32 x 32, one
//     peak of 2.0 at column 10, row 12), "wh" (4, 6), "reg" (0.5, 0.25):
//     on a 640 x 480 frame the box (170, 105, 80, 120);
//   tracker: "prob" (0.1, 0.9), "encode" two 8 x 8 corner maps;
//   key points: 21 heat maps of 8 x 8, map c peaking at cell c;
//   classifier: 16 scores, 0.98 at 3 ("FIST").
// Without the pre-detection network config.ini names none.
void WriteHandModelDir(const ScratchDir& dir, bool with_predetect);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_HAND_NETWORKS_H_
