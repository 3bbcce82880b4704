#ifndef TEMPLATE_MODEL_ZUF_ENTITY_IDENTIFIER_H_
#define TEMPLATE_MODEL_ZUF_ENTITY_IDENTIFIER_H_

// Names an entity; its entity keeps `id` equal to its own id.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_ENTITY_IDENTIFIER_PROPERTIES(P) \
    P(std::int64_t, id, Id, 0)              \
    P(std::string, name, Name, {})

class ZUFEntityIdentifier : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_ENTITY_IDENTIFIER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ENTITY_IDENTIFIER_H_
