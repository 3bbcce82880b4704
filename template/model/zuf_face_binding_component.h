#ifndef TEMPLATE_MODEL_ZUF_FACE_BINDING_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_FACE_BINDING_COMPONENT_H_

// Binds an entity to a tracked face: tracking type (a plain number) and
// position offset.

#include <cstdint>
#include <memory>

#include "template/model/zuf_component.h"
#include "template/model/zuf_vec3.h"

#define ZUF_FACE_BINDING_COMPONENT_PROPERTIES(P)                                    \
    P(std::int64_t, trackingType, TrackingType, 0)                                  \
    P(std::shared_ptr<ZUFVec3>, posOffset, PosOffset, std::make_shared<ZUFVec3>())

class ZUFFaceBindingComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FACE_BINDING_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACE_BINDING_COMPONENT_H_
