/*
 * Describes the shape and placement of one collider attached to a bone. It derives from
 * ZUFSerializable, not ZUFComponent; ZUFBoneCollision3DComponent keeps a list of these by shared
 * pointer.
 */
#ifndef TEMPLATE_MODEL_ZUF_BONE_COLLISION_OBJ_H_
#define TEMPLATE_MODEL_ZUF_BONE_COLLISION_OBJ_H_

// One bone collider: bound bone, radius, height, axis, offset, group and
// collision type. A record: its setters only store.

#include <cstdint>
#include <memory>
#include <string>

#include "template/model/zuf_serializable.h"
#include "template/model/zuf_vec3.h"

// The bone is given both by name and by number, as two separate entries. Radius and height start
// at 0, so a new collider has no extent, but offset_position starts as a real vector object and
// not null.
#define ZUF_BONE_COLLISION_OBJ_PROPERTIES(P)                                                   \
    P(std::string, bind_name, Bind_name, "")                                                   \
    P(std::int64_t, bind_id, Bind_id, 0)                                                       \
    P(float, radius, Radius, 0.0f)                                                             \
    P(float, height, Height, 0.0f)                                                             \
    P(std::int64_t, axis, Axis, 0)                                                             \
    P(std::shared_ptr<ZUFVec3>, offset_position, Offset_position, std::make_shared<ZUFVec3>()) \
    P(std::int64_t, group, Group, 0)                                                           \
    P(std::int64_t, collision_type, Collision_type, 0)

class ZUFBoneCollisionObj : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_BONE_COLLISION_OBJ_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BONE_COLLISION_OBJ_H_
