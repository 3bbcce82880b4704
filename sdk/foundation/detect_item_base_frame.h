#ifndef SDK_FOUNDATION_DETECT_ITEM_BASE_FRAME_H_
#define SDK_FOUNDATION_DETECT_ITEM_BASE_FRAME_H_

#include "sdk/foundation/vqai_types.h"

namespace vqailib {

// A detector box in pixels of the image its item refers to, and its score.
// Standard layout: x, y, w, h, confidence. The two other readings of the
// four box floats are accessors, not union members.
struct DetectItemBaseFrame {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float confidence = 0.0f;

    VQAIRect4f rect4f() const { return VQAIRect4f{x, y, w, h}; }
    VQAIPoint4f point4f() const { return VQAIPoint4f{x, y, w, h}; }
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_DETECT_ITEM_BASE_FRAME_H_
