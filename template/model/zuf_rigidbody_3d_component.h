#ifndef TEMPLATE_MODEL_ZUF_RIGIDBODY_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_RIGIDBODY_3D_COMPONENT_H_

// Rigid body: dynamic flag, mass, friction, restitution, damping, motion
// threshold, collision filter (the mask has every bit set at first) and
// collision events. Base of the mesh and compound bodies.

#include <cstdint>

#include "template/model/zuf_component.h"

#define ZUF_RIGIDBODY_3D_COMPONENT_PROPERTIES(P)                         \
    P(bool, is_dynamic_, Is_dynamic_, true)                              \
    P(float, mass_, Mass_, 1.0f)                                         \
    P(float, friction_, Friction_, 0.0f)                                 \
    P(float, rolling_friction_, Rolling_friction_, 0.0f)                 \
    P(float, restitution_, Restitution_, 0.0f)                           \
    P(float, linear_damping_, Linear_damping_, 0.0f)                     \
    P(float, angular_damping_, Angular_damping_, 0.0f)                   \
    P(float, ccd_motion_threshold_, Ccd_motion_threshold_, 1.0f)         \
    P(std::int64_t, collision_filter_group_, Collision_filter_group_, 1) \
    P(std::int64_t, collision_filter_mask_, Collision_filter_mask_, -1)  \
    P(bool, emit_collision_event_, Emit_collision_event_, false)

class ZUFRigidbody3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_RIGIDBODY_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RIGIDBODY_3D_COMPONENT_H_
