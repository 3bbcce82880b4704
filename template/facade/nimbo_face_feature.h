#ifndef TEMPLATE_FACADE_NIMBO_FACE_FEATURE_H_
#define TEMPLATE_FACADE_NIMBO_FACE_FEATURE_H_

// One face of a face payload: trace id, sizes, bounds of the face, eyes and
// mouth, head pose and attributes. The landmark arrays, the 3D transform and
// the face-data record are computed from the back end's result; with no back
// end attached they read nil, sixteen zeros and null.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/scenekit/scn_vector.h"
#include "platform/uikit/cg_geometry.h"
#include "template/facade/nimbo_ai_base_feature.h"
#include "template/facade/nimbo_facade_types.h"

class NimboFaceOriginDataModel;

class NimboFaceFeature : public NimboAIBaseFeature {
public:
    int32_t trace_id() const { return trace_id_; }
    void setTrace_id(int32_t trace_id) { trace_id_ = trace_id; }
    CGSize imageSize() const { return imageSize_; }
    void setImageSize(CGSize imageSize) { imageSize_ = imageSize; }
    CGSize cameraSize() const { return cameraSize_; }
    void setCameraSize(CGSize cameraSize) { cameraSize_ = cameraSize; }
    CGSize renderSize() const { return renderSize_; }
    void setRenderSize(CGSize renderSize) { renderSize_ = renderSize; }
    CGRect faceBounds() const { return faceBounds_; }
    void setFaceBounds(CGRect faceBounds) { faceBounds_ = faceBounds; }
    // Left eye.
    CGRect leBounds() const { return leBounds_; }
    void setLeBounds(CGRect leBounds) { leBounds_ = leBounds; }
    // Right eye.
    CGRect reBounds() const { return reBounds_; }
    void setReBounds(CGRect reBounds) { reBounds_ = reBounds; }
    CGRect mouthBounds() const { return mouthBounds_; }
    void setMouthBounds(CGRect mouthBounds) { mouthBounds_ = mouthBounds; }
    // Head pose.
    double pitch() const { return pitch_; }
    void setPitch(double pitch) { pitch_ = pitch; }
    double yaw() const { return yaw_; }
    void setYaw(double yaw) { yaw_ = yaw; }
    double roll() const { return roll_; }
    void setRoll(double roll) { roll_ = roll; }
    // Read-only; false.
    bool hasOutline() const { return hasOutline_; }
    const std::string& gender() const { return gender_; }
    void setGender(std::string gender) { gender_ = std::move(gender); }
    int64_t age() const { return age_; }
    void setAge(int64_t age) { age_ = age; }
    // Null (nil) until set.
    const nlohmann::json& expression() const { return expression_; }
    void setExpression(nlohmann::json expression) { expression_ = std::move(expression); }
    const std::string& emotion() const { return emotion_; }
    void setEmotion(std::string emotion) { emotion_ = std::move(emotion); }

    // Computed from the back end's result: nil here.
    NimboArray faceFeaturePoints() const;
    NimboArray faceFeatureVisibility() const;
    NimboArray faceFeatureRawPoints() const;
    NimboArray faceFeatureRawVisibility() const;
    NimboArray faceFeature256Points() const;
    NimboArray faceFeature256Visibility() const;
    NimboArray faceFeature3DPoints() const;
    // Computed from the back end's result: sixteen zeros here.
    SCNMatrix4 transform3D() const;
    // Computed from the back end's result: null here.
    std::shared_ptr<NimboFaceOriginDataModel> faceOriginDataModel() const;

    // A plain record; the raw back-end record is neither read nor kept.
    static std::shared_ptr<NimboFaceFeature> initWithRawFaceFeature(const void* rawFaceFeature);
    // No AI back end is attached to this library: null.
    const void* convertToRawFaceFeature() const;

private:
    int32_t trace_id_ = 0;
    CGSize imageSize_;
    CGSize cameraSize_;
    CGSize renderSize_;
    CGRect faceBounds_;
    CGRect leBounds_;
    CGRect reBounds_;
    CGRect mouthBounds_;
    double pitch_ = 0.0;
    double yaw_ = 0.0;
    double roll_ = 0.0;
    bool hasOutline_ = false;
    std::string gender_;
    int64_t age_ = 0;
    nlohmann::json expression_;
    std::string emotion_;
};

#endif  // TEMPLATE_FACADE_NIMBO_FACE_FEATURE_H_
