#ifndef TEMPLATE_MODEL_ZUF_GLB_RENDER_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_GLB_RENDER_COMPONENT_H_

// A glTF resource to draw, by resource key.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_GLB_RENDER_COMPONENT_PROPERTIES(P) P(std::string, gltfResourceKey, GltfResourceKey, "")

class ZUFGlbRenderComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_GLB_RENDER_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_GLB_RENDER_COMPONENT_H_
