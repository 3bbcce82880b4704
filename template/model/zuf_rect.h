/*
 * Declares a record of four float edges, used for the anchor and offset of ZUFScreenTransform.
 */
#ifndef TEMPLATE_MODEL_ZUF_RECT_H_
#define TEMPLATE_MODEL_ZUF_RECT_H_

// Rectangle by its four edges.

#include "template/model/zuf_serializable.h"

// ZUFRectMake takes its arguments in this same order: bottom, left, right, top.
#define ZUF_RECT_PROPERTIES(P) \
    P(float, bottom, Bottom, 0.0f)  \
    P(float, left, Left, 0.0f)      \
    P(float, right, Right, 0.0f)    \
    P(float, top, Top, 0.0f)

class ZUFRect : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_RECT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RECT_H_
