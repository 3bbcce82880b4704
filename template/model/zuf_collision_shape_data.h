#ifndef TEMPLATE_MODEL_ZUF_COLLISION_SHAPE_DATA_H_
#define TEMPLATE_MODEL_ZUF_COLLISION_SHAPE_DATA_H_

// One collision shape of a compound body: local position and rotation, shape
// type and the box, sphere, capsule and cylinder sizes. A record: its setters
// only store.

#include <cstdint>
#include <memory>

#include "template/model/zuf_serializable.h"
#include "template/model/zuf_vec3.h"

#define ZUF_COLLISION_SHAPE_DATA_PROPERTIES(P)                                                   \
    P(std::shared_ptr<ZUFVec3>, local_position_, Local_position_, std::make_shared<ZUFVec3>())   \
    P(std::shared_ptr<ZUFVec3>, local_rotation_, Local_rotation_, std::make_shared<ZUFVec3>())   \
    P(std::int64_t, shape_type_, Shape_type_, 0)                                                 \
    P(std::shared_ptr<ZUFVec3>, box_half_length_, Box_half_length_, std::make_shared<ZUFVec3>()) \
    P(float, sphere_radius_, Sphere_radius_, 1.0f)                                               \
    P(float, capsule_radius_, Capsule_radius_, 1.0f)                                             \
    P(float, capsule_height_, Capsule_height_, 1.0f)                                             \
    P(float, cylinder_radius_, Cylinder_radius_, 1.0f)                                           \
    P(float, cylinder_height_, Cylinder_height_, 1.0f)

class ZUFCollisionShapeData : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_COLLISION_SHAPE_DATA_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_COLLISION_SHAPE_DATA_H_
