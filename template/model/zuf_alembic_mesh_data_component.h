#ifndef TEMPLATE_MODEL_ZUF_ALEMBIC_MESH_DATA_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_ALEMBIC_MESH_DATA_COMPONENT_H_

// Alembic mesh data: resource identifier, id number, constant-topology flag,
// frame count, streamed loading (on at first) and attribute buffer views.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_atrribute_buffer_view.h"
#include "template/model/zuf_component.h"

#define ZUF_ALEMBIC_MESH_DATA_COMPONENT_PROPERTIES(P)    \
    P(std::string, URI, URI, "")                         \
    P(std::int64_t, UUID, UUID, 0)                       \
    P(bool, topologyConst, TopologyConst, false)         \
    P(std::int64_t, totalFrameCount, TotalFrameCount, 0) \
    P(bool, enableStreamLoad, EnableStreamLoad, true)    \
    P(std::vector<std::shared_ptr<ZUFAtrributeBufferView>>, attributeBufferView, AttributeBufferView, {})

class ZUFAlembicMeshDataComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_ALEMBIC_MESH_DATA_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ALEMBIC_MESH_DATA_COMPONENT_H_
