#ifndef SDK_API_VQAI_COMMON_DETECT_RESULT_OBJ_H_
#define SDK_API_VQAI_COMMON_DETECT_RESULT_OBJ_H_

#include <vector>

#include "sdk/api/vqai_base_detect_result.h"
#include "sdk/foundation/detect_common_item_params.h"

// Result object of a generic detector (the hand detector's hands): filled
// from one item, whose copy it keeps.
class VQAICommonDetectResultObj : public VQAIBaseDetectResult {
public:
    VQAICommonDetectResultObj() = default;
    ~VQAICommonDetectResultObj() override;

    // Takes trace id, confidence (the item's own, not the box's), frame,
    // class index and class confidence from *item, its euler angles when it
    // holds at least three, and its key points pairing point_x with point_y
    // up to the shorter list. The image size is the caller's to set. A null
    // item resets the base fields and empties the points; the kept item
    // stays as it was.
    void updateFeature(const vqailib::VQDetectCommonItemParams* item);

    // Image width and height above 0 and at least one key point.
    bool isValid() const override;
    // The key points in item order; null when there are none.
    const FeaturePoint* getFeatures() const override;
    const float* getFeatureVisibility() const override;
    uint64_t getFeatureCount() const override;

    // The item last given to updateFeature.
    const vqailib::VQDetectCommonItemParams& feature() const { return feature_; }

private:
    vqailib::VQDetectCommonItemParams feature_;
    std::vector<VQAIPoint2f> point_;
};

#endif  // SDK_API_VQAI_COMMON_DETECT_RESULT_OBJ_H_
