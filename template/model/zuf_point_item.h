/*
 * Declares the record that ZUFPinchFace holds in its current and last point lists.
 */
#ifndef TEMPLATE_MODEL_ZUF_POINT_ITEM_H_
#define TEMPLATE_MODEL_ZUF_POINT_ITEM_H_

// A control point of a face-reshaping curve.

#include "template/model/zuf_serializable.h"

// An item shared by both lists changes in both at once.
#define ZUF_POINT_ITEM_PROPERTIES(P) \
    P(float, positionX, PositionX, 0.0f)  \
    P(float, positionY, PositionY, 0.0f)  \
    P(bool, fixed, Fixed, false)

class ZUFPointItem : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_POINT_ITEM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_POINT_ITEM_H_
