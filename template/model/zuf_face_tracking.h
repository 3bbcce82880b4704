/*
 * Declares a component that adds its own property rows to a ZUFTrackingComponent, not directly to
 * a ZUFComponent.
 */
#ifndef TEMPLATE_MODEL_ZUF_FACE_TRACKING_H_
#define TEMPLATE_MODEL_ZUF_FACE_TRACKING_H_

// Follows faces: which faces, detection options, depth offset, gender binding
// and the most faces tracked.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_tracking_component.h"

// faceIndex starts as the one-element array [0], not an empty one, so face index 0 is listed until
// the value is replaced. Of the three detection switches only isRefine starts true. maxTrackingNum
// starts at 5 and is separate from the length of faceIndex.
#define ZUF_FACE_TRACKING_PROPERTIES(P)                                                           \
    P(bool, isWaitFirstFrameDetect, IsWaitFirstFrameDetect, false)                                \
    P(bool, isAllFrameDetect, IsAllFrameDetect, false)                                            \
    P(bool, isRefine, IsRefine, true)                                                             \
    P(float, zOffset, ZOffset, 0.0f)                                                              \
    P(nlohmann::json, faceIndex, FaceIndex, nlohmann::json::array({0}), jsonmodel::numberArray()) \
    P(std::string, genderBinding, GenderBinding, "")                                              \
    P(std::int64_t, maxTrackingNum, MaxTrackingNum, 5)

class ZUFFaceTracking : public ZUFTrackingComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FACE_TRACKING_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACE_TRACKING_H_
