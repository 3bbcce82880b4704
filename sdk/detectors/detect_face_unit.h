#ifndef SDK_DETECTORS_DETECT_FACE_UNIT_H_
#define SDK_DETECTORS_DETECT_FACE_UNIT_H_

#include "sdk/framework/detect_unit_base.h"

namespace vqailib {

// The face detector's prior-box unit: up to 6 boxes, pixels scaled by 1/255
// without bias on four channels, and four pyramid levels of square priors
// (the finest with four centres per cell) sized 5-8, 10-24, 32-48 and 64-96
// network-input pixels.
class DetectFaceUnit : public DetectUnitBase {
public:
    DetectFaceUnit();
    ~DetectFaceUnit() override;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_DETECT_FACE_UNIT_H_
