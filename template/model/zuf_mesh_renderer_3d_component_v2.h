#ifndef TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_V2_H_
#define TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_V2_H_

// Mesh renderer, second generation: shadow flags, a draw priority and frustum
// culling before the first generation's values, with its own primitive records.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_primitive_config_v2.h"

#define ZUF_MESH_RENDERER_3D_COMPONENT_V2_PROPERTIES(P) \
    P(bool, receiveShadow, ReceiveShadow, true)         \
    P(bool, castShadow, CastShadow, true)               \
    P(std::int64_t, priority, Priority, 4)              \
    P(bool, frustumCulling, FrustumCulling, true)       \
    P(std::string, meshName, MeshName, "")              \
    P(std::int64_t, meshIndex, MeshIndex, -1)           \
    P(bool, skinned, Skinned, false)                    \
    P(std::vector<std::shared_ptr<ZUFPrimitiveConfigV2>>, primitiveConfigs, PrimitiveConfigs, {})

class ZUFMeshRenderer3DComponentV2 : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MESH_RENDERER_3D_COMPONENT_V2_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_V2_H_
