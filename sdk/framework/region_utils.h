#ifndef SDK_FRAMEWORK_REGION_UTILS_H_
#define SDK_FRAMEWORK_REGION_UTILS_H_

#include <cstddef>
#include <opencv2/core/types.hpp>

#include "sdk/foundation/detect_item_base_frame.h"

namespace vqailib {

// Truncation toward zero for box fields; NaN gives 0 and values beyond the int
// range its limits, so no conversion is undefined.
int TruncateToInt(float v);

// The crop of the key-point and tracker units: the box (fields truncated)
// grown by `ratio` of its width and height on each side, its corner clamped
// to [0, cols - 2] x [0, rows - 2] and its size cut two pixels inside the
// image. Width or height may come out below 2 (or negative): callers refuse
// such regions.
cv::Rect ExpandedRegion(const DetectItemBaseFrame& frame, float ratio, int cols, int rows);

// Position of the first maximum of `count` values, searched from -10000 (a
// value replaces the best only when strictly greater); the maximum goes to
// *best.
size_t HeatmapArgmax(const float* values, size_t count, float* best);

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_REGION_UTILS_H_
