/*
 * Turns a detected box into a pixel crop inside the image, and finds the peak of a score map.
 */
#include "sdk/framework/region_utils.h"

#include <algorithm>

namespace vqailib {

int TruncateToInt(float v) {
    // NaN is the one value unequal to itself; min and max would pass it on to the cast.
    if (!(v == v)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31.
    return static_cast<int>(std::min(std::max(v, -2147483648.0f), 2147483520.0f));
}

cv::Rect ExpandedRegion(const DetectItemBaseFrame& frame, float ratio, int cols, int rows) {
    const int x = TruncateToInt(frame.x);
    const int y = TruncateToInt(frame.y);
    const int w = TruncateToInt(frame.w);
    const int h = TruncateToInt(frame.h);
    int left = TruncateToInt(x - w * ratio);
    int top = TruncateToInt(y - ratio * h);
    int width = TruncateToInt(w * ratio * 2 + w);
    int height = TruncateToInt(ratio * h * 2 + h);
    // Moving the corner does not shrink the size: x 10, w 50, ratio 0.5 give left -15, clamped to
    // 0, while width stays 100 in a wide image.
    left = std::min(std::max(left, 0), cols - 2);
    top = std::min(std::max(top, 0), rows - 2);
    width = std::min(cols - 2 - left, width);
    height = std::min(rows - 2 - top, height);
    return cv::Rect(left, top, width, height);
}

size_t HeatmapArgmax(const float* values, size_t count, float* best) {
    float max_value = -10000.0f;
    size_t at = 0;
    for (size_t j = 0; j < count; ++j) {
        // NaN never compares greater, so it is skipped; with nothing above -10000 the result is
        // position 0.
        if (values[j] > max_value) {
            max_value = values[j];
            at = j;
        }
    }
    if (best) {
        *best = max_value;
    }
    return at;
}

}  // namespace vqailib
