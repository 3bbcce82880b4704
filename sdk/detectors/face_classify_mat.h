#ifndef SDK_DETECTORS_FACE_CLASSIFY_MAT_H_
#define SDK_DETECTORS_FACE_CLASSIFY_MAT_H_

#include "sdk/framework/krn_lib.h"

namespace vqailib {

// A yes/no face attribute on a face box: the network's first output value is
// the attribute's score, and the face has it above 0.5. Frames are BGRA.
class FaceClassifyMat : public KRNLib {
public:
    static constexpr float kThreshold = 0.5f;

    // Input scale 0.00392157 and bias -0.5 on four channels.
    FaceClassifyMat();
    ~FaceClassifyMat() override;

    // Classifies the item's box (fields truncated, clamped to the frame; the
    // whole frame when the box is empty or lies outside) resized to the
    // network input: classifyConfidence = the score, index 1 above the
    // threshold, else 0; the name is not set. -1 before Init or when the pass
    // gives no output, -101 for a null item or a frame that is not 8-bit
    // four-channel.
    int Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) override;
    using KRNLib::Forward;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_CLASSIFY_MAT_H_
