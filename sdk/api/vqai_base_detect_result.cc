/*
 * Supplies what a detector result answers when its subclass overrides nothing: no key points,
 * never valid, and a pose read from the stored euler angles.
 */
#include "sdk/api/vqai_base_detect_result.h"

VQAIBaseDetectResult::~VQAIBaseDetectResult() = default;

bool VQAIBaseDetectResult::isValid() const {
    return false;
}

float VQAIBaseDetectResult::pitch() const {
    return euler_.x;
}

float VQAIBaseDetectResult::yaw() const {
    return euler_.y;
}

float VQAIBaseDetectResult::roll() const {
    return euler_.z;
}

const VQAIBaseDetectResult::FeaturePoint* VQAIBaseDetectResult::getFeatures() const {
    return nullptr;
}

const float* VQAIBaseDetectResult::getFeatureVisibility() const {
    return nullptr;
}

uint64_t VQAIBaseDetectResult::getFeatureCount() const {
    return 0;
}

// Since euler_ is left out, pitch, yaw and roll still answer with the last pose afterwards.
void VQAIBaseDetectResult::resetAllFeatures() {
    trace_id_ = -1;
    image_width_ = 0.0f;
    image_height_ = 0.0f;
    confidence_ = 0.0f;
    frame_ = CGRect();
    classify_ = -1;
    classifyConfidence_ = 0.0f;
}
