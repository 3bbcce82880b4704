#ifndef TEMPLATE_MODEL_ZUF_BODY_TRACKING_3D_H_
#define TEMPLATE_MODEL_ZUF_BODY_TRACKING_3D_H_

// Follows a body in 3D: the entity to follow (-1 for none), two key points by
// name, smoothing, spin and scale options.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_BODY_TRACKING_3D_PROPERTIES(P)                     \
    P(std::int64_t, followEntityId, FollowEntityId, -1)        \
    P(std::string, firstKeyPointName, FirstKeyPointName, "")   \
    P(std::string, secondKeyPointName, SecondKeyPointName, "") \
    P(float, smoothLevel, SmoothLevel, 0.0f)                   \
    P(bool, followSpin, FollowSpin, false)                     \
    P(bool, syncSpin, SyncSpin, false)                         \
    P(bool, directionalScale, DirectionalScale, false)

class ZUFBodyTracking3D : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BODY_TRACKING_3D_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BODY_TRACKING_3D_H_
