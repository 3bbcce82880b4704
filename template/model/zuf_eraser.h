/*
 * Declares a component whose three values come from one property list, shared by the class and its
 * definition.
 */
#ifndef TEMPLATE_MODEL_ZUF_ERASER_H_
#define TEMPLATE_MODEL_ZUF_ERASER_H_

// Eraser: target, trigger type (by the brush's trigger names) and size.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

// The trigger type is held as an integer, 1 until set, with a string converter attached; the size
// has none.
#define ZUF_ERASER_PROPERTIES(P)                                    \
    P(std::string, eraserTarget, EraserTarget, "")                  \
    P(std::int64_t, eraserTriggerType, EraserTriggerType, 1,        \
      jsonmodel::convertWith<ZUFBrushTriggerTypeStringConverter>()) \
    P(std::int64_t, eraserSize, EraserSize, 0)

class ZUFEraser : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_ERASER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ERASER_H_
