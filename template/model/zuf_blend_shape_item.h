/*
 * Pairs a blend-shape name with a float weight.
 */
#ifndef TEMPLATE_MODEL_ZUF_BLEND_SHAPE_ITEM_H_
#define TEMPLATE_MODEL_ZUF_BLEND_SHAPE_ITEM_H_

// One named blend-shape weight.

#include <string>

#include "template/model/zuf_serializable.h"

// A new item has an empty name and weight 0, so both need setting.
#define ZUF_BLEND_SHAPE_ITEM_PROPERTIES(P) \
    P(std::string, blendShapeName, BlendShapeName, "")  \
    P(float, blendShapeValue, BlendShapeValue, 0.0f)

class ZUFBlendShapeItem : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_BLEND_SHAPE_ITEM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BLEND_SHAPE_ITEM_H_
