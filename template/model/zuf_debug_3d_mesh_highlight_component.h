#ifndef TEMPLATE_MODEL_ZUF_DEBUG_3D_MESH_HIGHLIGHT_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_DEBUG_3D_MESH_HIGHLIGHT_COMPONENT_H_

// Mesh highlight switch. A record despite its name: no "type", and its setters
// only store.

#include "template/model/zuf_serializable.h"

#define ZUF_DEBUG_3D_MESH_HIGHLIGHT_COMPONENT_PROPERTIES(P) P(bool, highlight, Highlight, false)

class ZUFDebug3dMeshHighlightComponent : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_DEBUG_3D_MESH_HIGHLIGHT_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DEBUG_3D_MESH_HIGHLIGHT_COMPONENT_H_
