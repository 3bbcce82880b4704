/*
 * Holds one bone's id as a 64-bit number.
 */
#ifndef TEMPLATE_MODEL_ZUF_BONE_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_BONE_3D_COMPONENT_H_

// Bone by id number.

#include <cstdint>

#include "template/model/zuf_component.h"

// The trailing underscore is part of the property's name in both spellings.
#define ZUF_BONE_3D_COMPONENT_PROPERTIES(P) P(std::int64_t, bone_uuid_, Bone_uuid_, 0)

class ZUFBone3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BONE_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BONE_3D_COMPONENT_H_
