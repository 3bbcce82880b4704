#ifndef TEMPLATE_MODEL_ZUF_LIQUEFACTION_H_
#define TEMPLATE_MODEL_ZUF_LIQUEFACTION_H_

// Liquefying by resource: a resource and a short-face resource with their
// strengths, and a boundary-fix mode.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_LIQUEFACTION_PROPERTIES(P)                                \
    P(std::string, resourcePath, ResourcePath, "")                    \
    P(float, strength, Strength, 0.0f)                                \
    P(std::string, shortFaceResourcePath, ShortFaceResourcePath, "")  \
    P(float, shortFaceStrength, ShortFaceStrength, 0.0f)              \
    P(std::int64_t, boundaryFixMode, BoundaryFixMode, 0)

class ZUFLiquefaction : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_LIQUEFACTION_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LIQUEFACTION_H_
