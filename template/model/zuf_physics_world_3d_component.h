/*
 * Declares the physics world settings as one property list, with gravity as a nested vector and
 * the rest as plain values.
 */
#ifndef TEMPLATE_MODEL_ZUF_PHYSICS_WORLD_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_PHYSICS_WORLD_3D_COMPONENT_H_

// Physics world: gravity, simulation speed, internal sub-steps and debug
// drawing (the soft-body flags default to the bit set 0x30CE).

#include <cstdint>
#include <memory>

#include "template/model/zuf_component.h"
#include "template/model/zuf_vec3.h"

// The flag default 12494 is 0x30CE, that is 8192 + 4096 + 128 + 64 + 8 + 4 + 2, so bits 13, 12, 7,
// 6, 3, 2 and 1 are set. These flags are set even though debug_draw_enabled_ starts as false.
#define ZUF_PHYSICS_WORLD_3D_COMPONENT_PROPERTIES(P)                                   \
    P(std::shared_ptr<ZUFVec3>, gravity_, Gravity_, std::make_shared<ZUFVec3>())       \
    P(bool, detailed_configuration_enabled_, Detailed_configuration_enabled_, false)   \
    P(float, physics_simulation_speed_, Physics_simulation_speed_, 1.0f)               \
    P(std::int64_t, internal_sub_step_, Internal_sub_step_, 60)                        \
    P(bool, debug_draw_enabled_, Debug_draw_enabled_, false)                           \
    P(std::int64_t, physics_world_debug_draw_mode_, Physics_world_debug_draw_mode_, 0) \
    P(std::int64_t, soft_body_debug_draw_flag_, Soft_body_debug_draw_flag_, 12494)

class ZUFPhysicsWorld3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_PHYSICS_WORLD_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PHYSICS_WORLD_3D_COMPONENT_H_
