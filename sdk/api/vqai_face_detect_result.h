#ifndef SDK_API_VQAI_FACE_DETECT_RESULT_H_
#define SDK_API_VQAI_FACE_DETECT_RESULT_H_

#include <cstdint>
#include <memory>

#include "face_alignment/jx_face_alignment_api.h"
#include "sdk/api/vqai_base_detect_result.h"

namespace vqailib {
class FaceDetectorFeature;
}
struct VQAIFace3DResult;
struct VQAIFaceFeaturePerspective;

// One face of one frame as the host sees it: rectangles, pose and the 94-,
// 83- and 256-point landmark sets of the shared face record. The arrays
// point into that record and stay valid while this object holds it. Without
// a record every accessor answers null, 0 or false. Read-only after
// updateFaceFeature, so any thread may read it.
class VQAIFaceDetectResult : public VQAIBaseDetectResult {
public:
    VQAIFaceDetectResult() = default;
    ~VQAIFaceDetectResult() override;

    // True while a record is held.
    bool isValid() const override;
    // The 94 points (all) or the 83 points, their visibility and count (94
    // or 83).
    const FeaturePoint* getFeatures(bool all) const;
    const float* getFeatureVisibility(bool all) const;
    uint64_t getFeatureCount(bool all) const;
    // The same for the 83 points.
    const FeaturePoint* getFeatures() const override;
    const float* getFeatureVisibility() const override;
    uint64_t getFeatureCount() const override;
    // The 256-point set; its count is 0 unless the record holds it.
    const FeaturePoint* getFeature256() const;
    const float* getFeature256Visibility() const;
    uint64_t getFeature256Count() const;
    // The record's 3D records; null when absent.
    const VQAIFaceFeaturePerspective* getFace3DFeature() const;
    const VQAIFace3DResult* getFace3DMMResult() const;
    std::shared_ptr<vqailib::FaceDetectorFeature> getFaceFeature() const { return _feature; }

    // Holds feature and copies trace id, image size, rectangles, outline
    // flag, pose and frame from it; an empty pointer resets the object.
    void updateFaceFeature(std::shared_ptr<vqailib::FaceDetectorFeature> feature);
    // The base's reset, then the rectangles and the outline flag zeroed.
    void resetAllFeatures() override;

    jx_rect_t bounds() const { return _bounds; }
    jx_rect_t leBounds() const { return _leBounds; }
    jx_rect_t reBounds() const { return _reBounds; }
    jx_rect_t mouthBounds() const { return _mouthBounds; }
    bool hasOutline() const { return _hasOutline; }

private:
    std::shared_ptr<vqailib::FaceDetectorFeature> _feature;
    bool _hasOutline = false;
    jx_rect_t _bounds{};
    jx_rect_t _leBounds{};
    jx_rect_t _reBounds{};
    jx_rect_t _mouthBounds{};
};

#endif  // SDK_API_VQAI_FACE_DETECT_RESULT_H_
