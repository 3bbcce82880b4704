#ifndef SDK_FOUNDATION_DETECT_COMMON_RESULT_H_
#define SDK_FOUNDATION_DETECT_COMMON_RESULT_H_

#include <map>
#include <string>
#include <vector>

#include "sdk/foundation/affine_transform.h"
#include "sdk/foundation/detect_common_item_params.h"

namespace vqailib {

// The items one generic detector found in one frame, with the size and
// orientation of the image their coordinates refer to.
class VQDetectCommonResultStruct : public DetectFeatureProtocol {
public:
    VQDetectCommonResultStruct() = default;
    VQDetectCommonResultStruct(const VQDetectCommonResultStruct&) = default;
    VQDetectCommonResultStruct(VQDetectCommonResultStruct&&) = default;
    VQDetectCommonResultStruct& operator=(const VQDetectCommonResultStruct&) = default;
    VQDetectCommonResultStruct& operator=(VQDetectCommonResultStruct&&) = default;
    ~VQDetectCommonResultStruct() override;

    size_t GetFeatureCount() const override { return items.size(); }
    int GetTraceId() const override { return -1; }
    // The item at index, null outside [0, count).
    const DetectFeatureProtocol* GetFeatureAtIndex(int index) const override;
    // The result's own size, whatever the index.
    VQAIPoint2f GetImageSize(int index) const override { return VQAIPoint2f{image_width, image_height}; }
    // The next four ask the item at index: a zero rectangle, 0 or null outside [0, count).
    VQAIRect4f GetFrame(int index) const override;
    size_t GetPointsCount(int index) const override;
    const VQAIPoint4f* GetPoint4fList(int index) const override;
    const Point2f* GetPoint2fList(int index) const override;
    DeviceOrientation GetOrientation() const override { return orientation; }

    float image_width = 0.0f;
    float image_height = 0.0f;
    DeviceOrientation orientation = VQ_ORIENTATION_UP;  // frame the coordinates are given in
    std::vector<VQDetectCommonItemParams> items;
};

// Maps the result's image size (linear part, absolute values) and every
// item's box (bounding rectangle of its corners) and first pointsCount
// landmarks through m; a roll entry (eulerAngle[2], when there are three
// entries) drops by the transform's rotation in degrees. Nothing else
// changes: not `point`, `euler`, the items' own image sizes nor the
// orientation. Landmarks beyond the shorter of point_x and point_y are left
// alone. A null result is ignored.
void DetectCommonResultApplyTransform(VQDetectCommonResultStruct* result, const float (*m)[2]);
void DetectCommonResultApplyTransform(VQDetectCommonResultStruct* result, const VQAffineTransform& t);

// DetectCommonResultApplyTransform with ComputeFaceTransform(o, image width,
// image height); the orientation field is not changed.
void DetectCommonResultApplyRotation(VQDetectCommonResultStruct* result, DeviceOrientation o);

// For o of 2 or more, records o in the result and takes its coordinates from
// the upright frame back into the frame of o. Then, when the map's first
// entry (in key order) holds a VQDetectCommonResultStruct, that record gets
// the result's tag, size and orientation and, unless it is the result
// itself, a copy of its items. A first value of another record type is left
// alone.
void DetectCommonResultReverseOrientationAndSaveToMap(const std::map<std::string, void*>& outputs,
                                                      VQDetectCommonResultStruct* result, DeviceOrientation o);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_DETECT_COMMON_RESULT_H_
