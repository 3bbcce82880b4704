/*
 * Stores which touch gestures are enabled and the limits for distance and scale, without handling
 * any touch itself.
 */
#ifndef TEMPLATE_MODEL_ZUF_MANIPULATE_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_MANIPULATE_COMPONENT_H_

// Touch manipulation: scale, rotation and drag switches with distance and
// scale limits.

#include "template/model/zuf_component.h"

// All three gestures start disabled and all four limits start at 0, so a caller enabling a gesture
// should also consider its range.
#define ZUF_MANIPULATE_COMPONENT_PROPERTIES(P)     \
    P(bool, enableScale, EnableScale, false)       \
    P(bool, enableRotation, EnableRotation, false) \
    P(bool, enableDrag, EnableDrag, false)         \
    P(float, minDistance, MinDistance, 0.0f)       \
    P(float, maxDistance, MaxDistance, 0.0f)       \
    P(float, minScale, MinScale, 0.0f)             \
    P(float, maxScale, MaxScale, 0.0f)

class ZUFManipulateComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MANIPULATE_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MANIPULATE_COMPONENT_H_
