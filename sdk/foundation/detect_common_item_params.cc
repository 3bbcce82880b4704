/*
 * Resets detected items between stages and compares the boxes of two items by overlap and by
 * centre distance. The comparisons read only the frames and change neither item.
 */
#include "sdk/foundation/detect_common_item_params.h"

#include <algorithm>
#include <cmath>

namespace vqailib {

VQDetectCommonItemParams::~VQDetectCommonItemParams() = default;

void DetectCommonItemResetToDefaultParamsWithoutFrame(VQDetectCommonItemParams* item) {
    if (item == nullptr) {
        return;
    }
    item->pointsCount = 0;
    item->confidence = 0.0f;
    item->classifyConfidence = 0.0f;
    // -1 marks no class, since 0 is a valid class index.
    item->index = -1;
    item->point_x.clear();
    item->point_y.clear();
    item->heightMap.clear();
}

float VQDetectCommonItemFrameIOU(const VQDetectCommonItemParams& a, const VQDetectCommonItemParams& b) {
    const DetectItemBaseFrame& p = a.frame;
    const DetectItemBaseFrame& q = b.frame;
    const float left = std::max(q.x, p.x);
    const float right = std::min(q.x + q.w, p.x + p.w);
    // Boxes that merely touch also count as apart. Passing both tests means both boxes have
    // positive width and height, so the union below is not zero.
    if (left >= right) {
        return 0.0f;
    }
    const float top = std::max(q.y, p.y);
    const float bottom = std::min(q.y + q.h, p.y + p.h);
    if (top >= bottom) {
        return 0.0f;
    }
    const float inter = (bottom - top) * (right - left);
    // The shared area is subtracted once because both box areas include it. Two 10 x 10 boxes 5
    // apart in x share 50, giving 50 / (100 + 100 - 50) = 0.33.
    return inter / (p.w * p.h + q.w * q.h - inter);
}

float VQDetectCommonItemFrameDistance(const VQDetectCommonItemParams& a, const VQDetectCommonItemParams& b) {
    const float ax = a.frame.x + 0.5f * a.frame.w, ay = a.frame.y + 0.5f * a.frame.h;
    const float bx = b.frame.x + 0.5f * b.frame.w, by = b.frame.y + 0.5f * b.frame.h;
    // Squaring in double keeps large float differences from overflowing.
    const double dx = ax - bx, dy = ay - by;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace vqailib
