/*
 * Declares the element type that ZUFClusterColor holds in its colorArray.
 */
#ifndef TEMPLATE_MODEL_ZUF_COLOR_ITEM_H_
#define TEMPLATE_MODEL_ZUF_COLOR_ITEM_H_

// One colour cluster: RGB, lightness, hue and its area.

#include "template/model/zuf_serializable.h"

// All six values are floats starting at 0, and the list sets no range for them.
#define ZUF_COLOR_ITEM_PROPERTIES(P) \
    P(float, r, R, 0.0f)        \
    P(float, g, G, 0.0f)        \
    P(float, b, B, 0.0f)        \
    P(float, l, L, 0.0f)        \
    P(float, h, H, 0.0f)        \
    P(float, area, Area, 0.0f)

class ZUFColorItem : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_COLOR_ITEM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_COLOR_ITEM_H_
