#ifndef TEMPLATE_MODEL_ZUF_MESH_RENDERER_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_MESH_RENDERER_COMPONENT_H_

// Renderer of meshes: the renderer's material key and special type, then the
// meshes as a list of resource keys.

#include <nlohmann/json.hpp>

#include "template/model/zuf_renderer_v2_component.h"

#define ZUF_MESH_RENDERER_COMPONENT_PROPERTIES(P) \
    P(nlohmann::json, meshResourceKey, MeshResourceKey, nlohmann::json::array(), jsonmodel::stringArray())

class ZUFMeshRendererComponent : public ZUFRendererV2Component {
    ZUF_COMPONENT_DECLARE(ZUF_MESH_RENDERER_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MESH_RENDERER_COMPONENT_H_
