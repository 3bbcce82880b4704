#ifndef TEMPLATE_MODEL_ZUF_BRUSH_H_
#define TEMPLATE_MODEL_ZUF_BRUSH_H_

// Brush drawing: colour, size, render target, trigger type and render type
// (both written, read and reported by their names) and brush images.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

#define ZUF_BRUSH_PROPERTIES(P)                                                                                \
    P(std::string, brushColor, BrushColor, "#FFFFFFFF")                                                        \
    P(std::int64_t, brushSize, BrushSize, 0)                                                                   \
    P(std::string, renderTarget, RenderTarget, "")                                                             \
    P(std::int64_t, triggerType, TriggerType, 1, jsonmodel::convertWith<ZUFBrushTriggerTypeStringConverter>()) \
    P(std::int64_t, renderType, RenderType, 0, jsonmodel::convertWith<ZUFBrushRenderTypeStringConverter>())    \
    P(nlohmann::json, brushImages, BrushImages, nlohmann::json::array(), jsonmodel::stringArray())

class ZUFBrush : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BRUSH_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BRUSH_H_
