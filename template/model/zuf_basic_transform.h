#ifndef TEMPLATE_MODEL_ZUF_BASIC_TRANSFORM_H_
#define TEMPLATE_MODEL_ZUF_BASIC_TRANSFORM_H_

// 3D transform: position, rotation quaternion (identity when new), scale
// (unit when new) and three flags. Entities of kind 1 start with one.

#include <memory>

#include "template/model/zuf_component.h"
#include "template/model/zuf_record_makers.h"

#define ZUF_BASIC_TRANSFORM_PROPERTIES(P)                                                \
    P(std::shared_ptr<ZUFVec3>, position, Position, std::make_shared<ZUFVec3>())         \
    P(std::shared_ptr<ZUFQuat>, rotation, Rotation, ZUFQuatMake(1.0f, 0.0f, 0.0f, 0.0f)) \
    P(std::shared_ptr<ZUFVec3>, scale, Scale, ZUFVec3Make(1.0f, 1.0f, 1.0f))             \
    P(bool, objectEnabled, ObjectEnabled, true)                                          \
    P(bool, visible, Visible, true)                                                      \
    P(bool, skipUpdate, SkipUpdate, false)

class ZUFBasicTransform : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BASIC_TRANSFORM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BASIC_TRANSFORM_H_
