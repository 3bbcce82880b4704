#ifndef SDK_DETECTORS_DSP_DETECTOR_H_
#define SDK_DETECTORS_DSP_DETECTOR_H_

#include <vector>

#include "sdk/detectors/detect_face_unit.h"

namespace vqailib {

// The face detection unit as the signal-processor network names it: outputs
// "296" (scores) and "297" (box deltas); it reshapes its instance in place to
// every new input size. Everything else is the face unit's.
class DspDetector : public DetectFaceUnit {
public:
    DspDetector();
    ~DspDetector() override;

    // Letterboxes frame, reshapes the input to (1, 3, height, width) when the
    // padded size changed, runs the network and decodes the boxes into
    // *boxes (replaced). -30 without an instance, -101 for a null list or an
    // unusable frame, a failed reshape's or pass's code, -102 when the
    // outputs do not match the priors. 0 on success.
    int Forward(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes);
    using DetectUnitBase::Forward;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_DSP_DETECTOR_H_
