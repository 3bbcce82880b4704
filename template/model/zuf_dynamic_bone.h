/*
 * Describes a component through one property list, which the class declaration and the definition
 * in the source file both expand, so that a field is added or changed in one place.
 */
#ifndef TEMPLATE_MODEL_ZUF_DYNAMIC_BONE_H_
#define TEMPLATE_MODEL_ZUF_DYNAMIC_BONE_H_

// Dynamic bone: gravity (a position starting at (0, -0.2, 0)), reset type and
// two switches.

#include <cstdint>
#include <memory>

#include "template/model/zuf_component.h"
#include "template/model/zuf_position.h"
#include "template/model/zuf_record_makers.h"

// Rows read type, field name, capitalised name and starting value.
#define ZUF_DYNAMIC_BONE_PROPERTIES(P)                                                    \
    P(std::shared_ptr<ZUFPosition>, gravity, Gravity, ZUFPositionMake(0.0f, -0.2f, 0.0f)) \
    P(std::int64_t, resetType, ResetType, 0)                                              \
    P(bool, noRotationUpdate, NoRotationUpdate, false)                                    \
    P(bool, disableAnimationReset, DisableAnimationReset, false)

class ZUFDynamicBone : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_DYNAMIC_BONE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DYNAMIC_BONE_H_
