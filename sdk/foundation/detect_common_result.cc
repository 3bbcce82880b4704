/*
 * Answers per-item queries on a detection result and carries the whole result through image
 * transforms. The indexed getters go through GetFeatureAtIndex, whose null for a bad index becomes
 * an empty answer. For output, a result is first turned by the reverse orientation, which updates
 * image size, boxes, roll and landmarks in place, and is then copied to the caller's record. That
 * order matters: the record receives the coordinates as they stand at the copy.
 */
#include "sdk/foundation/detect_common_result.h"

#include <algorithm>
#include <cmath>

namespace vqailib {

VQDetectCommonResultStruct::~VQDetectCommonResultStruct() = default;

const DetectFeatureProtocol* VQDetectCommonResultStruct::GetFeatureAtIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        return nullptr;
    }
    // Points into the items vector, so it becomes invalid when items reallocates or is destroyed.
    return &items[static_cast<size_t>(index)];
}

VQAIRect4f VQDetectCommonResultStruct::GetFrame(int index) const {
    const DetectFeatureProtocol* item = GetFeatureAtIndex(index);
    // The item stands for a single feature and ignores the index passed on.
    return item != nullptr ? item->GetFrame(index) : VQAIRect4f{};
}

size_t VQDetectCommonResultStruct::GetPointsCount(int index) const {
    const DetectFeatureProtocol* item = GetFeatureAtIndex(index);
    return item != nullptr ? item->GetPointsCount(index) : 0;
}

const VQAIPoint4f* VQDetectCommonResultStruct::GetPoint4fList(int index) const {
    const DetectFeatureProtocol* item = GetFeatureAtIndex(index);
    return item != nullptr ? item->GetPoint4fList(index) : nullptr;
}

const DetectFeatureProtocol::Point2f* VQDetectCommonResultStruct::GetPoint2fList(int index) const {
    const DetectFeatureProtocol* item = GetFeatureAtIndex(index);
    return item != nullptr ? item->GetPoint2fList(index) : nullptr;
}

void DetectCommonResultApplyTransform(VQDetectCommonResultStruct* result, const VQAffineTransform& t) {
    if (result == nullptr) {
        return;
    }
    VQAISize2fApplyTransform(&result->image_width, &result->image_height, t);
    // The angle by which the map turns the x axis, in degrees. A quarter turn with a = 0 and b = 1
    // gives 90, so an item roll of 30 becomes -60 below.
    const float roll = static_cast<float>(std::atan2(t.b, t.a) * 180.0f / 3.141592653589793);
    for (VQDetectCommonItemParams& item : result->items) {
        // The box stays upright: it becomes the bounds of the mapped corners, so a slanted turn
        // enlarges it.
        const VQAIRect4f box = VQAIRect4fApplyTransform(item.frame.rect4f(), t);
        item.frame.x = box.x;
        item.frame.y = box.y;
        item.frame.w = box.w;
        item.frame.h = box.h;
        // Roll is the third angle; shorter lists have none to adjust.
        if (item.eulerAngle.size() >= 3) {
            item.eulerAngle[2] -= roll;
        }
        // Limits the count to what both lists hold and treats a negative count as 0. With a count
        // of 21, 21 x values and 20 y values, 20 points are mapped.
        const size_t n = std::min({static_cast<size_t>(std::max(item.pointsCount, 0)), item.point_x.size(),
                                   item.point_y.size()});
        for (size_t j = 0; j < n; ++j) {
            const float x = item.point_x[j], y = item.point_y[j];
            item.point_x[j] = t.a * x + t.c * y + t.tx;
            item.point_y[j] = t.b * x + t.d * y + t.ty;
        }
    }
}

void DetectCommonResultApplyTransform(VQDetectCommonResultStruct* result, const float (*m)[2]) {
    DetectCommonResultApplyTransform(result, VQAffineTransform::FromRows(m));
}

void DetectCommonResultApplyRotation(VQDetectCommonResultStruct* result, DeviceOrientation o) {
    if (result == nullptr) {
        return;
    }
    // The transform is built from the image size before the turn; applying it then replaces that
    // size.
    DetectCommonResultApplyTransform(result, ComputeFaceTransform(o, result->image_width, result->image_height));
}

void DetectCommonResultReverseOrientationAndSaveToMap(const std::map<std::string, void*>& outputs,
                                                      VQDetectCommonResultStruct* result, DeviceOrientation o) {
    if (result == nullptr) {
        return;
    }
    if (o >= VQ_ORIENTATION_270) {
        // Records the orientation passed in, while the coordinates are turned by its reverse.
        result->orientation = o;
        DetectCommonResultApplyRotation(result, ComputeReverseOrientation(o));
    }
    // Only the first entry in key order is considered, whatever its key; the turn above has
    // already changed result even when nothing is stored.
    if (outputs.empty() || outputs.begin()->second == nullptr) {
        return;
    }
    // Output maps carry records as untyped pointers to BaseData; only a
    // result record of this type is written.
    auto* target = dynamic_cast<VQDetectCommonResultStruct*>(static_cast<BaseData*>(outputs.begin()->second));
    if (target == nullptr) {
        return;
    }
    target->cls_type_ = result->cls_type_;
    target->image_width = result->image_width;
    target->image_height = result->image_height;
    target->orientation = result->orientation;
    // The caller may have passed the same record as result and output, in which case the items are
    // already in place. Otherwise the copied items share their history records with result.
    if (target != result) {
        target->items = result->items;
    }
}

}  // namespace vqailib
