/*
 * Describes how a mesh is drawn, finding the mesh and its skin by string keys instead of the name
 * and index of the two earlier generations. It derives from ZUFComponent and not from those
 * generations.
 */
#ifndef TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_V3_H_
#define TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_V3_H_

// Mesh renderer, third generation: shadow flags, priority and culling; the mesh
// and its skin information by resource key, settings per sub-mesh.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_sub_mesh_config.h"

// The first four rows repeat the second generation's names and defaults, including priority 4, so
// a changed default must be edited in both lists. Both resource keys and the sub-mesh list start
// empty.
#define ZUF_MESH_RENDERER_3D_COMPONENT_V3_PROPERTIES(P)                                   \
    P(bool, receiveShadow, ReceiveShadow, true)                                           \
    P(bool, castShadow, CastShadow, true)                                                 \
    P(std::int64_t, priority, Priority, 4)                                                \
    P(bool, frustumCulling, FrustumCulling, true)                                         \
    P(std::string, meshResourceKey, MeshResourceKey, "")                                  \
    P(std::vector<std::shared_ptr<ZUFSubMeshConfig>>, subMeshConfigs, SubMeshConfigs, {}) \
    P(std::string, skinInfoResourceKey, SkinInfoResourceKey, "")

class ZUFMeshRenderer3DComponentV3 : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MESH_RENDERER_3D_COMPONENT_V3_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MESH_RENDERER_3D_COMPONENT_V3_H_
