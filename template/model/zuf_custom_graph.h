#ifndef TEMPLATE_MODEL_ZUF_CUSTOM_GRAPH_H_
#define TEMPLATE_MODEL_ZUF_CUSTOM_GRAPH_H_

// Custom render graph: resource path, uniform values (JSON text, kept unparsed)
// and whether it runs on render.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_CUSTOM_GRAPH_PROPERTIES(P)             \
    P(std::string, resourcePath, ResourcePath, "") \
    P(std::string, uniformJson, UniformJson, "")   \
    P(bool, needOnRender, NeedOnRender, false)

class ZUFCustomGraph : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_CUSTOM_GRAPH_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CUSTOM_GRAPH_H_
