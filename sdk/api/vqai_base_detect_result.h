#ifndef SDK_API_VQAI_BASE_DETECT_RESULT_H_
#define SDK_API_VQAI_BASE_DETECT_RESULT_H_

#include <cstdint>

#include "platform/uikit/cg_geometry.h"
#include "sdk/foundation/vqai_types.h"

// Root of the result objects the public detector classes hand to the host,
// one per detected thing per frame, held by std::shared_ptr. A new object
// has every field zero. The answers about key points belong to the
// subclasses: the base has none and is never valid.
class VQAIBaseDetectResult {
public:
    // One key point: x, y.
    typedef float FeaturePoint[2];

    VQAIBaseDetectResult() = default;
    virtual ~VQAIBaseDetectResult();
    VQAIBaseDetectResult(const VQAIBaseDetectResult&) = default;
    VQAIBaseDetectResult& operator=(const VQAIBaseDetectResult&) = default;

    int trace_id() const { return trace_id_; }
    void setTrace_id(int value) { trace_id_ = value; }
    float image_width() const { return image_width_; }
    void setImage_width(float value) { image_width_ = value; }
    float image_height() const { return image_height_; }
    void setImage_height(float value) { image_height_ = value; }
    float confidence() const { return confidence_; }
    void setConfidence(float value) { confidence_ = value; }
    int classify() const { return classify_; }
    void setClassify(int value) { classify_ = value; }
    float classifyConfidence() const { return classifyConfidence_; }
    void setClassifyConfidence(float value) { classifyConfidence_ = value; }
    // Box in pixels of the image the host passed.
    CGRect frame() const { return frame_; }
    // Head pose in degrees: x pitch, y yaw, z roll.
    VQAIPoint3f euler() const { return euler_; }

    // False here.
    virtual bool isValid() const;
    // The euler angles' x, y and z.
    virtual float pitch() const;
    virtual float yaw() const;
    virtual float roll() const;
    // Key points as (x, y) pairs, getFeatureCount() of them; null here.
    virtual const FeaturePoint* getFeatures() const;
    // Per key point visibility; null here.
    virtual const float* getFeatureVisibility() const;
    // 0 here.
    virtual uint64_t getFeatureCount() const;
    // Trace id -1, classify -1, image size, confidences and frame 0; the
    // euler angles stay.
    virtual void resetAllFeatures();

protected:
    int trace_id_ = 0;
    float image_width_ = 0.0f;
    float image_height_ = 0.0f;
    float confidence_ = 0.0f;
    CGRect frame_;
    VQAIPoint3f euler_;
    int classify_ = 0;
    float classifyConfidence_ = 0.0f;
};

#endif  // SDK_API_VQAI_BASE_DETECT_RESULT_H_
