#ifndef SDK_FOUNDATION_DETECT_COMMON_ITEM_PARAMS_H_
#define SDK_FOUNDATION_DETECT_COMMON_ITEM_PARAMS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/foundation/detect_base_params.h"
#include "sdk/foundation/detect_common_item_history.h"

namespace vqailib {

// One detected object of a generic detector: box, key points, angles,
// classification and free extension lists. Copies copy every field and share
// `history`.
class VQDetectCommonItemParams : public DetectBaseParams {
public:
    VQDetectCommonItemParams() = default;
    VQDetectCommonItemParams(const VQDetectCommonItemParams&) = default;
    VQDetectCommonItemParams(VQDetectCommonItemParams&&) = default;
    VQDetectCommonItemParams& operator=(const VQDetectCommonItemParams&) = default;
    VQDetectCommonItemParams& operator=(VQDetectCommonItemParams&&) = default;
    ~VQDetectCommonItemParams() override;

    int32_t pointsCount = 0;         // valid entries of point_x and point_y
    std::vector<float> point_x;      // landmark x
    std::vector<float> point_y;      // landmark y
    std::vector<float> heightMap;    // free float list (a face feature vector, say)
    std::vector<float> eulerAngle;   // pitch, yaw, roll in degrees
    std::string classifyName;        // label text
    std::string classifyType;        // label type
    float classifyConfidence = 0.0f;
    int32_t index = -1;  // class index, -1 none
    std::shared_ptr<VQDetectCommonItemParamsHistory> history;
    std::vector<float> v_visible;     // per point
    std::vector<float> v_confidence;  // per point
    std::vector<int> v_extInt;
    std::vector<float> v_extFloat;
    std::vector<std::string> v_extString;
};

// Prepares an item for the next stage: point count, confidence and class
// confidence 0, index -1, point_x, point_y and heightMap emptied. The box,
// `point`, angles, attributes, labels, history and extension lists stay.
void DetectCommonItemResetToDefaultParamsWithoutFrame(VQDetectCommonItemParams* item);

// Intersection over union of the two boxes; 0 when they do not overlap with
// positive area.
float VQDetectCommonItemFrameIOU(const VQDetectCommonItemParams& a, const VQDetectCommonItemParams& b);

// Distance between the two box centres.
float VQDetectCommonItemFrameDistance(const VQDetectCommonItemParams& a, const VQDetectCommonItemParams& b);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_DETECT_COMMON_ITEM_PARAMS_H_
