/*
 * Declares a serializable record for one camera view, with its fields, accessor names and defaults
 * listed in a single macro that the class declaration and the source file both expand.
 */
#ifndef TEMPLATE_MODEL_ZUF_CAMERA_VIEW_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_CAMERA_VIEW_CONFIG_H_

// One camera view: view type, position and rotation lists, animation time and type.

#include <cstdint>
#include <nlohmann/json.hpp>

#include "template/model/zuf_serializable.h"

// The two type fields are plain 64-bit integers, so the list itself limits neither to known
// values. An untouched record has empty arrays and zeros.
#define ZUF_CAMERA_VIEW_CONFIG_PROPERTIES(P)                                                             \
    P(std::int64_t, cameraViewType, CameraViewType, 0)                                                   \
    P(nlohmann::json, cameraPosition, CameraPosition, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(nlohmann::json, cameraRotation, CameraRotation, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(float, animationTime, AnimationTime, 0.0f)                                                         \
    P(std::int64_t, animationType, AnimationType, 0)

class ZUFCameraViewConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_CAMERA_VIEW_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CAMERA_VIEW_CONFIG_H_
