#ifndef SDK_DETECTORS_DETECT_CLASSIFY_PROVIDER_H_
#define SDK_DETECTORS_DETECT_CLASSIFY_PROVIDER_H_

#include <string>

namespace vqailib {

// The answer of one classification: class index (-1 none), its confidence,
// its label and the label's type.
struct DetectClassifyProvider {
    int index = -1;
    float confidence = 0.0f;
    std::string classifyName;
    std::string classifyType;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_DETECT_CLASSIFY_PROVIDER_H_
