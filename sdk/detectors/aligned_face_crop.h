#ifndef SDK_DETECTORS_ALIGNED_FACE_CROP_H_
#define SDK_DETECTORS_ALIGNED_FACE_CROP_H_

#include <cstddef>

namespace cv {
class Mat;
}

namespace vqailib {

class DetectFeatureProtocol;
class KRNLib;
class VQImageData;

constexpr size_t kAlignedFacePointCount = 256;

// The face's 256 points mapped from the image it was found in onto image's
// pixels (turned by the image's orientation). -20 when face or points is
// null or the face does not hold 256 points as pairs.
int AssembleAlignedFacePoints(VQImageData* image, const DetectFeatureProtocol* face, float (*points)[2]);

// The five-point aligned crop of bgra for the 256 points, of the size of
// unit's first input (width = last dim, height = third): bilinear, zero
// border. An empty matrix when the unit records no positive input size or
// the points are null.
cv::Mat WarpAlignedFaceCrop(KRNLib* unit, const cv::Mat& bgra, const float (*points)[2]);

}  // namespace vqailib

#endif  // SDK_DETECTORS_ALIGNED_FACE_CROP_H_
