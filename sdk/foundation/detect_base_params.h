#ifndef SDK_FOUNDATION_DETECT_BASE_PARAMS_H_
#define SDK_FOUNDATION_DETECT_BASE_PARAMS_H_

#include <cstdint>
#include <vector>

#include "sdk/foundation/detect_feature_protocol.h"
#include "sdk/foundation/detect_item_base_frame.h"

namespace vqailib {

// One detected object: the fields every detector's item shares (faces of the
// face SDK and generic items alike). Answers the read interface for itself.
class DetectBaseParams : public DetectFeatureProtocol {
public:
    DetectBaseParams() = default;
    DetectBaseParams(const DetectBaseParams&) = default;
    DetectBaseParams(DetectBaseParams&&) = default;
    DetectBaseParams& operator=(const DetectBaseParams&) = default;
    DetectBaseParams& operator=(DetectBaseParams&&) = default;
    ~DetectBaseParams() override;

    size_t GetFeatureCount() const override { return 1; }
    int GetTraceId() const override { return trace_id; }
    const DetectFeatureProtocol* GetFeatureAtIndex(int index) const override { return this; }
    VQAIPoint2f GetImageSize(int index) const override { return VQAIPoint2f{image_width, image_height}; }
    VQAIRect4f GetFrame(int index) const override { return frame.rect4f(); }
    // Counts `point`.
    size_t GetPointsCount(int index) const override { return point.size(); }
    const VQAIPoint4f* GetPoint4fList(int index) const override { return point.empty() ? nullptr : point.data(); }
    const Point2f* GetPoint2fList(int index) const override { return nullptr; }
    DeviceOrientation GetOrientation() const override { return VQ_ORIENTATION_UP; }

    int32_t trace_id = 0;      // identity of the tracked object across frames
    float image_width = 0.0f;  // size of the image the coordinates refer to
    float image_height = 0.0f;
    DetectItemBaseFrame frame;
    float confidence = 0.0f;
    std::vector<VQAIPoint4f> point;  // key points, four floats each
    float euler[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t age = -1;     // -1 when not estimated
    int32_t gender = -1;  // -1 when not estimated
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_DETECT_BASE_PARAMS_H_
