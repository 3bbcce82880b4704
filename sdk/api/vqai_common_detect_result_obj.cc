/*
 * Turns one generic detector item into a result object. updateFeature fills the base fields and
 * the point list, and the key point accessors then read that list. The image size comes from the
 * caller, and isValid needs it as well as the points.
 */
#include "sdk/api/vqai_common_detect_result_obj.h"

#include <algorithm>

// getFeatures hands the points out as float pairs.
static_assert(sizeof(VQAIPoint2f) == 2 * sizeof(float), "VQAIPoint2f must be two packed floats");

VQAICommonDetectResultObj::~VQAICommonDetectResultObj() = default;

void VQAICommonDetectResultObj::updateFeature(const vqailib::VQDetectCommonItemParams* item) {
    // Cleared before the null check because the base reset knows nothing of this list.
    point_.clear();
    if (!item) {
        resetAllFeatures();
        return;
    }
    feature_ = *item;
    trace_id_ = item->trace_id;
    confidence_ = item->confidence;
    frame_ = CGRectMake(item->frame.x, item->frame.y, item->frame.w, item->frame.h);
    classify_ = item->index;
    classifyConfidence_ = item->classifyConfidence;
    // With fewer than three angles the pose of an earlier update stays.
    if (item->eulerAngle.size() >= 3) {
        euler_ = VQAIPoint3f{item->eulerAngle[0], item->eulerAngle[1], item->eulerAngle[2]};
    }
    // With 23 x values and 22 y values, 22 points are kept.
    const size_t count = std::min(item->point_x.size(), item->point_y.size());
    point_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        point_.push_back(VQAIPoint2f{item->point_x[i], item->point_y[i]});
    }
}

bool VQAICommonDetectResultObj::isValid() const {
    return image_width_ > 0.0f && image_height_ > 0.0f && !point_.empty();
}

const VQAIBaseDetectResult::FeaturePoint* VQAICommonDetectResultObj::getFeatures() const {
    // The pointer leads into point_, so the next updateFeature may invalidate it.
    return point_.empty() ? nullptr : reinterpret_cast<const FeaturePoint*>(point_.data());
}

const float* VQAICommonDetectResultObj::getFeatureVisibility() const {
    return nullptr;
}

uint64_t VQAICommonDetectResultObj::getFeatureCount() const {
    return point_.size();
}
