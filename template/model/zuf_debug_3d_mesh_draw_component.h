#ifndef TEMPLATE_MODEL_ZUF_DEBUG_3D_MESH_DRAW_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_DEBUG_3D_MESH_DRAW_COMPONENT_H_

// Mesh debug drawing: hide the mesh, translucent plain model. A record despite
// its name: no "type", and its setters only store.

#include "template/model/zuf_serializable.h"

#define ZUF_DEBUG_3D_MESH_DRAW_COMPONENT_PROPERTIES(P) \
    P(bool, hideMesh, HideMesh, false)                 \
    P(bool, enableTranslucentPlainModel, EnableTranslucentPlainModel, false)

class ZUFDebug3dMeshDrawComponent : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_DEBUG_3D_MESH_DRAW_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DEBUG_3D_MESH_DRAW_COMPONENT_H_
