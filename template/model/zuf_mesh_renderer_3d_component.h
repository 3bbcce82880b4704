#ifndef TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_H_

// Mesh renderer, first generation: the mesh by name and index (-1 is none),
// the skinning flag and per-primitive settings.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_primitive_config.h"

#define ZUF_MESH_RENDERER_3D_COMPONENT_PROPERTIES(P) \
    P(std::string, meshName, MeshName, "")           \
    P(std::int64_t, meshIndex, MeshIndex, -1)        \
    P(bool, skinned, Skinned, false)                 \
    P(std::vector<std::shared_ptr<ZUFPrimitiveConfig>>, primitiveConfigs, PrimitiveConfigs, {})

class ZUFMeshRenderer3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MESH_RENDERER_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_H_
