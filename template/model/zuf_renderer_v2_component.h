#ifndef TEMPLATE_MODEL_ZUF_RENDERER_V2_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_RENDERER_V2_COMPONENT_H_

// Renderer naming its material by resource key, with a special-type text.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_RENDERER_V2_COMPONENT_PROPERTIES(P)                  \
    P(std::string, materialResourceKey, MaterialResourceKey, "") \
    P(std::string, special_type, Special_type, "")

class ZUFRendererV2Component : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_RENDERER_V2_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RENDERER_V2_COMPONENT_H_
