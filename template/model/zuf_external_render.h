#ifndef TEMPLATE_MODEL_ZUF_EXTERNAL_RENDER_H_
#define TEMPLATE_MODEL_ZUF_EXTERNAL_RENDER_H_

// Key and data text handed to an outside renderer.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_EXTERNAL_RENDER_PROPERTIES(P) \
    P(std::string, key, Key, "")          \
    P(std::string, data, Data, "")

class ZUFExternalRender : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_EXTERNAL_RENDER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_EXTERNAL_RENDER_H_
