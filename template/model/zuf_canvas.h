#ifndef TEMPLATE_MODEL_ZUF_CANVAS_H_
#define TEMPLATE_MODEL_ZUF_CANVAS_H_

// A canvas drawn by a script: render target and script path.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_CANVAS_PROPERTIES(P)                   \
    P(std::string, renderTarget, RenderTarget, "") \
    P(std::string, scriptPath, ScriptPath, "")

class ZUFCanvas : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_CANVAS_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CANVAS_H_
