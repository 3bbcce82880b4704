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

// True when none of the count values is NaN or infinite: what landmarks and
// crop transforms must hold before a face network sees their crop.
bool AllFinite(const float* values, size_t count);

// The five-point aligned crop of bgra for the 256 points into *crop, of the
// size of unit's first input (width = last dim, height = third): bilinear,
// zero border. -20 (*crop untouched) when points or crop is null, a point is
// not finite or the crop transform is not finite or not invertible (all
// alignment points at one place, say): the face is unusable. Else 0, with an
// empty crop when unit is null or records no positive input size, for the
// unit to refuse.
int WarpAlignedFaceCrop(KRNLib* unit, const cv::Mat& bgra, const float (*points)[2], cv::Mat* crop);

}  // namespace vqailib

#endif  // SDK_DETECTORS_ALIGNED_FACE_CROP_H_
