/*
 * Configures a two-class face verifier by handing the base a label list, built once, whose
 * positions are the class indices.
 */
#include "sdk/detectors/detect_face_cls.h"

#include <string>
#include <vector>

namespace vqailib {

namespace {

const std::vector<std::string>& FaceLabels() {
    static const std::vector<std::string> labels = {"nonface", "face"};
    return labels;
}

}  // namespace

DetectFaceCls::DetectFaceCls() : DetectClsBase(FaceLabels()) {
    max_results_ = 5;
}

DetectFaceCls::~DetectFaceCls() = default;

}  // namespace vqailib
