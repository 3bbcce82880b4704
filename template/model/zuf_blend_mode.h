/*
 * Holds how a layer is blended: a mode and an alpha.
 */
#ifndef TEMPLATE_MODEL_ZUF_BLEND_MODE_H_
#define TEMPLATE_MODEL_ZUF_BLEND_MODE_H_

// Blend mode (written and reported by its name) and alpha.

#include <cstdint>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

// The mode is stored as a number starting at 1; the fifth argument adds its name converter.
#define ZUF_BLEND_MODE_PROPERTIES(P)                                                           \
    P(std::int64_t, mode, Mode, 1, jsonmodel::convertWith<ZUFBlendModeTypeStringConverter>())  \
    P(float, alpha, Alpha, 1.0f)

class ZUFBlendMode : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BLEND_MODE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BLEND_MODE_H_
