/*
 * Declares a serializable record holding two independent JSON number lists, both driven by one
 * property list macro.
 */
#ifndef TEMPLATE_MODEL_ZUF_CAMERA_TRANSFORM_H_
#define TEMPLATE_MODEL_ZUF_CAMERA_TRANSFORM_H_

// Camera position and rotation as lists of numbers.

#include <nlohmann/json.hpp>

#include "template/model/zuf_serializable.h"

// Both lists start as empty arrays, not JSON null, and no entry fixes how many numbers a list
// holds.
#define ZUF_CAMERA_TRANSFORM_PROPERTIES(P)                                                   \
    P(nlohmann::json, position, Position, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(nlohmann::json, rotation, Rotation, nlohmann::json::array(), jsonmodel::numberArray())

class ZUFCameraTransform : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_CAMERA_TRANSFORM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CAMERA_TRANSFORM_H_
