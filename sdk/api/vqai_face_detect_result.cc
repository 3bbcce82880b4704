/*
 * Presents one shared face record to the host. updateFaceFeature stores the record and copies its
 * small values into fields, while the landmark and 3D accessors read the record itself on each
 * call. Holding the shared pointer is what keeps the returned arrays alive.
 */
#include "sdk/api/vqai_face_detect_result.h"

#include "sdk/detectors/face_detector_feature.h"

VQAIFaceDetectResult::~VQAIFaceDetectResult() = default;

bool VQAIFaceDetectResult::isValid() const { return static_cast<bool>(_feature); }

const VQAIBaseDetectResult::FeaturePoint* VQAIFaceDetectResult::getFeatures(bool all) const {
    if (!_feature) return nullptr;
    return all ? _feature->points94 : _feature->points83;
}

const float* VQAIFaceDetectResult::getFeatureVisibility(bool all) const {
    if (!_feature) return nullptr;
    return all ? _feature->visibility94 : _feature->visibility83;
}

uint64_t VQAIFaceDetectResult::getFeatureCount(bool all) const {
    if (!_feature) return 0;
    return all ? 94 : 83;
}

// The overrides without an argument choose the 83-point set, so callers that hold only a base
// pointer get 83 points.
const VQAIBaseDetectResult::FeaturePoint* VQAIFaceDetectResult::getFeatures() const { return getFeatures(false); }
const float* VQAIFaceDetectResult::getFeatureVisibility() const { return getFeatureVisibility(false); }
uint64_t VQAIFaceDetectResult::getFeatureCount() const { return getFeatureCount(false); }

// has_points256 is not consulted here, so a non-null answer does not prove that the set is filled;
// getFeature256Count tells that.
const VQAIBaseDetectResult::FeaturePoint* VQAIFaceDetectResult::getFeature256() const {
    return _feature ? _feature->points256 : nullptr;
}

const float* VQAIFaceDetectResult::getFeature256Visibility() const {
    return _feature ? _feature->visibility256 : nullptr;
}

uint64_t VQAIFaceDetectResult::getFeature256Count() const {
    return (_feature && _feature->has_points256) ? 256 : 0;
}

// The raw pointer stays owned by the record, so it must not be deleted or used after the record is
// gone.
const VQAIFaceFeaturePerspective* VQAIFaceDetectResult::getFace3DFeature() const {
    return _feature ? _feature->perspective.get() : nullptr;
}

const VQAIFace3DResult* VQAIFaceDetectResult::getFace3DMMResult() const {
    return _feature ? _feature->face3d.get() : nullptr;
}

void VQAIFaceDetectResult::updateFaceFeature(std::shared_ptr<vqailib::FaceDetectorFeature> feature) {
    // The argument is empty after the move, so all later reads go through _feature.
    _feature = std::move(feature);
    if (!_feature) {
        resetAllFeatures();
        return;
    }
    const vqailib::FaceDetectorFeature& f = *_feature;
    trace_id_ = f.trace_id;
    image_width_ = f.image_width;
    image_height_ = f.image_height;
    _bounds = f.face_rect;
    _leBounds = f.left_eye_rect;
    _reBounds = f.right_eye_rect;
    _mouthBounds = f.mouth_rect;
    _hasOutline = f.has_outline;
    // The base class answers pitch, yaw and roll from euler_, so this x, y, z order must match it.
    euler_.x = f.pitch;
    euler_.y = f.yaw;
    euler_.z = f.roll;
    frame_ = CGRectMake(f.face_rect.x, f.face_rect.y, f.face_rect.width, f.face_rect.height);
}

// Leaves _feature alone; updateFaceFeature has already emptied it when it calls this.
void VQAIFaceDetectResult::resetAllFeatures() {
    VQAIBaseDetectResult::resetAllFeatures();
    _bounds = jx_rect_t{};
    _leBounds = jx_rect_t{};
    _reBounds = jx_rect_t{};
    _mouthBounds = jx_rect_t{};
    _hasOutline = false;
}
