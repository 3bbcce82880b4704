#ifndef SDK_DETECTORS_DETECT_FACE_CLS_H_
#define SDK_DETECTORS_DETECT_FACE_CLS_H_

#include "sdk/framework/detect_cls_base.h"

namespace vqailib {

// The face detector's verifier: labels "nonface" (0) and "face" (1), at most
// five items kept when it verifies a whole list; the base's crop, threshold
// and input scaling stay.
class DetectFaceCls : public DetectClsBase {
public:
    DetectFaceCls();
    ~DetectFaceCls() override;

    // The class score a face must reach.
    float ScoreThreshold() const { return score_threshold_; }
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_DETECT_FACE_CLS_H_
