#ifndef NIMBO_TESTS_SUPPORT_COREML_PACKAGE_H_
#define NIMBO_TESTS_SUPPORT_COREML_PACKAGE_H_

#include <string>

#include "krn/core/common.h"
#include "support/scratch_dir.h"

namespace nimbo_test {

// The two descriptions of a compiled CoreML package as the CoreML network
// reads them: "model.espresso.net" with two layers, the first taking input
// "data" and the last giving output "prob", and "model.espresso.shape" with
// "data" of (1, k, h, w) and "prob" of (1, 10, 1, 1).
std::string CoreMLNetText();
std::string CoreMLShapeText(int k, int h, int w);

// A network config for the CoreML network: Metal device, network type
// 0x2000, the project's shader library.
krni::NetworkConfig CoreMLNetworkConfig();

// Writes the package directory "model.mlmodelc" into the folder, with the
// given texts (an empty text leaves that file out), and returns its path.
std::string WriteCoreMLPackage(const ScratchDir& dir, const std::string& net_text, const std::string& shape_text);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_COREML_PACKAGE_H_
