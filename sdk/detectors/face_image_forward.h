#ifndef SDK_DETECTORS_FACE_IMAGE_FORWARD_H_
#define SDK_DETECTORS_FACE_IMAGE_FORWARD_H_

#include <vector>

namespace cv {
class Mat;
}

namespace vqailib {

class KRNLib;

// One pass of unit on image and its first output in name order. The engine
// reads the pixels as they are, so image must be one continuous 8-bit
// four-channel picture of exactly the first input's size (a four-dim input of
// batch 1). Null, after "face classify forward failed" on standard output,
// when it is not, when the pass fails or when it gives no values.
const std::vector<float>* ForwardFaceImage(KRNLib* unit, const cv::Mat& image);

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_IMAGE_FORWARD_H_
