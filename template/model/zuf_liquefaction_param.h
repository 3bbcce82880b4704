#ifndef TEMPLATE_MODEL_ZUF_LIQUEFACTION_PARAM_H_
#define TEMPLATE_MODEL_ZUF_LIQUEFACTION_PARAM_H_

// One liquefy brush: radii, position, strength, direction and its flags.
// A record: its setters only store.

#include <cstdint>

#include "template/model/zuf_serializable.h"

#define ZUF_LIQUEFACTION_PARAM_PROPERTIES(P)  \
    P(float, radiusX, RadiusX, 0.0f)          \
    P(float, radiusY, RadiusY, 0.0f)          \
    P(float, positionX, PositionX, 0.0f)      \
    P(float, positionY, PositionY, 0.0f)      \
    P(float, strength, Strength, 0.0f)        \
    P(std::int64_t, direction, Direction, 0)  \
    P(bool, symmetry, Symmetry, true)         \
    P(bool, selected, Selected, true)         \
    P(bool, visible, Visible, true)

class ZUFLiquefactionParam : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_LIQUEFACTION_PARAM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LIQUEFACTION_PARAM_H_
