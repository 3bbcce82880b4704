#ifndef TEMPLATE_MODEL_ZUF_PAINT_H_
#define TEMPLATE_MODEL_ZUF_PAINT_H_

// Painting on a canvas: canvas colour, brush colour, size and image, render
// target and paint mode (a plain number).

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_PAINT_PROPERTIES(P)                           \
    P(std::string, canvasColor, CanvasColor, "#00000000") \
    P(std::string, brushColor, BrushColor, "#FFFFFFFF")   \
    P(std::int64_t, brushSize, BrushSize, 100)            \
    P(std::string, brushImage, BrushImage, "")            \
    P(std::string, renderTarget, RenderTarget, "")        \
    P(std::int64_t, paintMode, PaintMode, 0)

class ZUFPaint : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_PAINT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PAINT_H_
