#ifndef TEMPLATE_MODEL_ZUF_FACE_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_FACE_3D_COMPONENT_H_

// 3D face head: morphable-model head use (an integer mode, not a flag), user
// head visibility, faces, a custom head, the motion face, and freezing of vertex
// and normal updates.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_FACE_3D_COMPONENT_PROPERTIES(P)                                                    \
    P(std::int64_t, use3DMMHead, Use3DMMHead, 0)                                               \
    P(bool, showUserHead, ShowUserHead, false)                                                 \
    P(nlohmann::json, faceIndex, FaceIndex, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(bool, useCustom3DHead, UseCustom3DHead, false)                                           \
    P(std::string, custom3DHead, Custom3DHead, "")                                             \
    P(std::int64_t, motionFaceIndex_, MotionFaceIndex_, 0)                                     \
    P(bool, stopVertexUpdate, StopVertexUpdate, false)                                         \
    P(bool, stopNormalUpdate, StopNormalUpdate, false)

class ZUFFace3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FACE_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACE_3D_COMPONENT_H_
