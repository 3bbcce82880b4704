#ifndef SDK_FRAMEWORK_DETECT_HANDLER_CONFIG_H_
#define SDK_FRAMEWORK_DETECT_HANDLER_CONFIG_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vqailib {

// Bit set of the stages a detection handler runs on one frame: 1 detect,
// 2 track, 4 key points, 8 classify; 0 means all four.
using VQDetectCommonForwardOption = int;

constexpr VQDetectCommonForwardOption kDetectCommonForwardDetect = 1;
constexpr VQDetectCommonForwardOption kDetectCommonForwardTrack = 2;
constexpr VQDetectCommonForwardOption kDetectCommonForwardKeypoint = 4;
constexpr VQDetectCommonForwardOption kDetectCommonForwardClassify = 8;
constexpr VQDetectCommonForwardOption kDetectCommonForwardAll = 15;

// Set-up record of a detection handler, filled by its owner. An empty model
// path means the handler has no unit for that stage.
struct DetectHandlerConfig {
    // Device name handed to every unit's Init.
    std::string device;
    // Pre-detection network: only derived handlers read these two.
    std::string predetect_proto;
    std::string predetect_model;
    std::string detect_proto;
    std::string detect_model;
    std::string track_proto;
    std::string track_model;
    std::string keypoint_proto;
    std::string keypoint_model;
    std::string classify_proto;
    std::string classify_model;
    // Class names of the classify unit in class-index order.
    std::vector<std::string> labels;
    // Key points every item must end with; below 1 any count is accepted.
    int32_t keypoint_count = 0;
    // Keep a copy of every result; its items start the next frame when
    // detection is not requested.
    bool keep_last_result = false;
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_DETECT_HANDLER_CONFIG_H_
