/*
 * Holds a bone rigid body's priority number and a switch for the parent constraint.
 */
#ifndef TEMPLATE_MODEL_ZUF_BONE_RIGIDBODY_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_BONE_RIGIDBODY_COMPONENT_H_

// Bone rigid body: priority and parent constraint.

#include <cstdint>

#include "template/model/zuf_component.h"

// Priority starts at 0 and the constraint starts off, so it has to be turned on explicitly.
#define ZUF_BONE_RIGIDBODY_COMPONENT_PROPERTIES(P) \
    P(std::int64_t, priority, Priority, 0)         \
    P(bool, enableParentConstraint, EnableParentConstraint, false)

class ZUFBoneRigidbodyComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BONE_RIGIDBODY_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BONE_RIGIDBODY_COMPONENT_H_
