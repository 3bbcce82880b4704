#ifndef TEMPLATE_MODEL_ZUF_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_COMPONENT_H_

// The identity and state every component carries; base of all component
// classes. componentID and entityId are given by the holding entity.

#include <cstdint>

#include "template/model/zuf_component_base.h"
#include "template/model/zuf_macros.h"

#define ZUF_COMPONENT_PROPERTIES(P)            \
    P(bool, enabled, Enabled, true)            \
    P(bool, needReload, NeedReload, true)      \
    P(bool, paused, Paused, false)             \
    P(std::int64_t, componentID, ComponentID, 0) \
    P(std::int64_t, entityId, EntityId, 0)

class ZUFComponent : public ZUFComponentBase {
    ZUF_COMPONENT_DECLARE(ZUF_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_COMPONENT_H_
