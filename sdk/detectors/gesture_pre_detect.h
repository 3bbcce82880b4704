#ifndef SDK_DETECTORS_GESTURE_PRE_DETECT_H_
#define SDK_DETECTORS_GESTURE_PRE_DETECT_H_

#include "sdk/framework/krn_lib.h"

namespace cv {
class Mat;
}

namespace vqailib {

// Whole-frame hand presence: the frame, resized to the network input and
// given in RGBA order, gives two scores, "hand" and "no hand".
class GesturePreDetect : public KRNLib {
public:
    GesturePreDetect();
    ~GesturePreDetect() override;

    // 0 when the first score is greater than the second (a hand is there),
    // -512 when not (equal scores included), -513 when the pass fails or
    // gives fewer than two scores, -510 ("gesture predetect model init
    // failed") without a network input size, -101 for an empty frame or one
    // that is not 8-bit BGRA.
    int Detect(const cv::Mat& frame);
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_GESTURE_PRE_DETECT_H_
