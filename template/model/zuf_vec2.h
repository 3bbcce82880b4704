/*
 * Declares a serializable record of two floats, built on ZUFSerializable, so it has no component
 * properties.
 */
#ifndef TEMPLATE_MODEL_ZUF_VEC2_H_
#define TEMPLATE_MODEL_ZUF_VEC2_H_

// Two-component vector.

#include "template/model/zuf_serializable.h"

#define ZUF_VEC2_PROPERTIES(P) \
    P(float, x, X, 0.0f)  \
    P(float, y, Y, 0.0f)

class ZUFVec2 : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_VEC2_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_VEC2_H_
