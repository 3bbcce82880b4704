#ifndef SDK_DETECTORS_FACE_DETECT_RESULT_H_
#define SDK_DETECTORS_FACE_DETECT_RESULT_H_

#include <memory>
#include <vector>

#include "sdk/detectors/face_detector_feature.h"
#include "sdk/detectors/system_face_info.h"
#include "sdk/foundation/detect_feature_protocol.h"

namespace vqailib {

// The faces of one face-SDK call with the frame's orientation, the mirrored
// flag and the platform's own faces. The indexed read operations answer for
// the face at the index; outside [0, count), or for an empty slot, they give
// null, a zero rectangle or size, or 0.
class FaceDetectResult : public DetectFeatureProtocol {
public:
    // Tag 'feas', orientation 1, not mirrored, no faces.
    FaceDetectResult();
    ~FaceDetectResult() override;

    size_t GetFeatureCount() const override { return faces.size(); }
    int GetTraceId() const override { return -1; }
    const DetectFeatureProtocol* GetFeatureAtIndex(int index) const override;
    VQAIPoint2f GetImageSize(int index) const override;
    VQAIRect4f GetFrame(int index) const override;
    size_t GetPointsCount(int index) const override;
    const VQAIPoint4f* GetPoint4fList(int index) const override;
    const Point2f* GetPoint2fList(int index) const override;
    DeviceOrientation GetOrientation() const override { return orientation; }

    // ComputeFaceTransform of the result's own orientation for a w x h image,
    // mirroring off; o does not take part.
    VQAffineTransform transform(DeviceOrientation o, float w, float h) const;
    // PreferDetectOrientationFromSystemFace over system_faces.
    DeviceOrientation DetectOrientationFromSystemFace() const;

    DeviceOrientation orientation = VQ_ORIENTATION_UP;  // of the frame handed in
    bool is_mirrored = false;                           // front camera
    std::vector<std::shared_ptr<FaceDetectorFeature>> faces;
    std::vector<SystemFaceInfo> system_faces;  // filled by the host

private:
    // The face at index; null outside the list.
    const FaceDetectorFeature* FaceAt(int index) const;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_DETECT_RESULT_H_
