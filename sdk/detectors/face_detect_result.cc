/*
 * Gives indexed read access to the faces of one detection call. The read operations look the face
 * up through FaceAt and pass the question on, with empty values standing in for a missing face.
 */
#include "sdk/detectors/face_detect_result.h"

namespace vqailib {

FaceDetectResult::FaceDetectResult() = default;

FaceDetectResult::~FaceDetectResult() = default;

// The result is borrowed from the shared pointer in faces, so it is valid only while something
// still holds that face.
const FaceDetectorFeature* FaceDetectResult::FaceAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= faces.size()) {
        return nullptr;
    }
    return faces[static_cast<size_t>(index)].get();
}

const DetectFeatureProtocol* FaceDetectResult::GetFeatureAtIndex(int index) const {
    return FaceAt(index);
}

VQAIPoint2f FaceDetectResult::GetImageSize(int index) const {
    const FaceDetectorFeature* face = FaceAt(index);
    // A face answers for itself alone, so the list index stops here and 0 is passed on.
    return face ? face->GetImageSize(0) : VQAIPoint2f{};
}

VQAIRect4f FaceDetectResult::GetFrame(int index) const {
    const FaceDetectorFeature* face = FaceAt(index);
    return face ? face->GetFrame(0) : VQAIRect4f{};
}

size_t FaceDetectResult::GetPointsCount(int index) const {
    const FaceDetectorFeature* face = FaceAt(index);
    return face ? face->GetPointsCount(0) : 0;
}

const VQAIPoint4f* FaceDetectResult::GetPoint4fList(int index) const {
    const FaceDetectorFeature* face = FaceAt(index);
    return face ? face->GetPoint4fList(0) : nullptr;
}

const DetectFeatureProtocol::Point2f* FaceDetectResult::GetPoint2fList(int index) const {
    const FaceDetectorFeature* face = FaceAt(index);
    return face ? face->GetPoint2fList(0) : nullptr;
}

// Uses the orientation member, so callers must set that rather than rely on o.
VQAffineTransform FaceDetectResult::transform(DeviceOrientation o, float w, float h) const {
    return ComputeFaceTransform(orientation, w, h, false);
}

DeviceOrientation FaceDetectResult::DetectOrientationFromSystemFace() const {
    return PreferDetectOrientationFromSystemFace(system_faces, orientation, is_mirrored);
}

}  // namespace vqailib
