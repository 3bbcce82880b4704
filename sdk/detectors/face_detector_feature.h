#ifndef SDK_DETECTORS_FACE_DETECTOR_FEATURE_H_
#define SDK_DETECTORS_FACE_DETECTOR_FEATURE_H_

#include <cstdint>
#include <memory>

#include "face_alignment/jx_face_alignment_api.h"
#include "sdk/detectors/face_3d_records.h"
#include "sdk/foundation/affine_transform.h"
#include "sdk/foundation/detect_base_params.h"

namespace vqailib {

// One face of one frame: rectangles, head pose, the 94-, 83- and 256-point
// landmark sets with visibility, and the shared 3D records. Faces travel
// through shared pointers so that the host's result objects keep one alive
// after the face SDK has moved on. One thread writes a face at a time.
class FaceDetectorFeature : public DetectBaseParams {
public:
    // Tag 'feas', the three values stored, every other field zero, age and
    // gender -1, a new zeroed face3d record and no perspective record.
    FaceDetectorFeature(int32_t trace_id, float image_width, float image_height);
    ~FaceDetectorFeature() override;

    // face_rect as floats.
    VQAIRect4f GetFrame(int index) const override;
    // 256, whether or not the 256-point set is filled.
    size_t GetPointsCount(int index) const override { return 256; }
    const VQAIPoint4f* GetPoint4fList(int index) const override { return nullptr; }
    const Point2f* GetPoint2fList(int index) const override { return points256; }

    // Publishes an alignment result: the face's frame is the union of the
    // eight group rectangles (group 6 left out), face_rect, the eye and mouth
    // rectangles are the truncated rectangles, then the point sets are filled
    // (moved by half a pixel first when half_pixel; the rectangles are not).
    // A null shape is ignored.
    void UpdateFaceShape(const jx_face_shape_t* shape, bool half_pixel);
    // The point sets from shape: a shape whose eye count is above 15 is dense
    // and fills the 256 points too; then the 83 points from the 94.
    void UpdatePointsWithShape(const jx_face_shape_t& shape);
    // points83 and visibility83 from points94 and visibility94.
    void ConvertPoint94ToPoint83();
    // True when any value of face_rect is not 0.
    bool Outlined() const;
    // Maps the face through t: frame and the four rectangles (each from its
    // previous value), the three point sets, and roll by the transform's
    // rotation (the perspective record's roll follows). A width or height
    // above 0 replaces the stored image size.
    void ApplyTransform(const VQAffineTransform& t, float width, float height);

    jx_rect_t face_rect{};
    jx_rect_t left_eye_rect{};   // first eye's landmarks
    jx_rect_t right_eye_rect{};  // second eye's landmarks
    jx_rect_t mouth_rect{};
    bool has_outline = false;  // face_rect is not all zero
    float pitch = 0.0f;        // head pose in degrees
    float yaw = 0.0f;
    float roll = 0.0f;
    float rollback_euler[3] = {};
    // Share of well-visible points: first eye, second eye, first eyebrow,
    // second eyebrow, mouth.
    float visible_ratio[5] = {};
    std::shared_ptr<VQAIFaceFeaturePerspective> perspective;
    std::shared_ptr<VQAIFace3DResult> face3d;
    float visibility94[94] = {};
    float points94[94][2] = {};
    float visibility83[83] = {};
    float points83[83][2] = {};
    float visibility256[256] = {};
    float points256[256][2] = {};
    bool has_points256 = false;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_DETECTOR_FEATURE_H_
