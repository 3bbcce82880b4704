/*
 * Names a morph and holds its blend-shape items through shared pointers, so copying the vector
 * copies the pointers and not the items.
 */
#ifndef TEMPLATE_MODEL_ZUF_MESH_MORPH_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_MESH_MORPH_COMPONENT_H_

// Mesh morphing: morph name, model number and blend-shape weights.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_blend_shape_item.h"
#include "template/model/zuf_component.h"

// Types in a row must have no comma outside parentheses: a std::map<K, V> would be split into two
// macro arguments.
#define ZUF_MESH_MORPH_COMPONENT_PROPERTIES(P)                                                \
    P(std::string, morphName, MorphName, "")                                                  \
    P(std::int64_t, meshMorphModel, MeshMorphModel, 0)                                        \
    P(std::vector<std::shared_ptr<ZUFBlendShapeItem>>, blendShapeGroup, BlendShapeGroup, {})

class ZUFMeshMorphComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MESH_MORPH_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MESH_MORPH_COMPONENT_H_
