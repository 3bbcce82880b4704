/*
 * Configures a prior-box face detector through values set in its constructor; the detection itself
 * is the base's.
 */
#include "sdk/detectors/detect_face_unit.h"

namespace vqailib {

DetectFaceUnit::DetectFaceUnit() {
    max_detections_ = 6;
    // 0.0039215684: the wrapper's 1/255 (one unit below the nearest float).
    input_convert_param_.scale.assign(4, 0x1.0101p-8f);
    input_convert_param_.bias.assign(4, 0.0f);
    // These three lists run parallel, one entry per pyramid level, so change their lengths
    // together.
    prior_aspect_ratios_ = {{1.0f}, {1.0f}, {1.0f}, {1.0f}};
    prior_center_offsets_ = {{-0.25f, 0.25f}, {0.0f}, {0.0f}, {0.0f}};
    prior_sizes_ = {{5.0f, 8.0f}, {10.0f, 16.0f, 24.0f}, {32.0f, 40.0f, 48.0f}, {64.0f, 72.0f, 96.0f}};
}

DetectFaceUnit::~DetectFaceUnit() = default;

}  // namespace vqailib
