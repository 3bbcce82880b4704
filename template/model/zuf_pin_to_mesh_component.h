#ifndef TEMPLATE_MODEL_ZUF_PIN_TO_MESH_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_PIN_TO_MESH_COMPONENT_H_

// Pins the entity to the mesh of another entity by three vertex indices; all
// four numbers start at 1.

#include <cstdint>

#include "template/model/zuf_component.h"

#define ZUF_PIN_TO_MESH_COMPONENT_PROPERTIES(P)                          \
    P(std::int64_t, pinToEntityId, PinToEntityId, 1)                     \
    P(std::int64_t, pinPointVertexIndex, PinPointVertexIndex, 1)         \
    P(std::int64_t, pinDirectionVertexIndex, PinDirectionVertexIndex, 1) \
    P(std::int64_t, pinTriangleVertexIndex, PinTriangleVertexIndex, 1)

class ZUFPinToMeshComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_PIN_TO_MESH_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PIN_TO_MESH_COMPONENT_H_
