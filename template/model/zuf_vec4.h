/*
 * Declares a serializable record of four floats, separate from the smaller vectors.
 */
#ifndef TEMPLATE_MODEL_ZUF_VEC4_H_
#define TEMPLATE_MODEL_ZUF_VEC4_H_

// Four-component vector.

#include "template/model/zuf_serializable.h"

// Every component starts at 0, w included, so a new one is not (0, 0, 0, 1).
#define ZUF_VEC4_PROPERTIES(P) \
    P(float, x, X, 0.0f)  \
    P(float, y, Y, 0.0f)  \
    P(float, z, Z, 0.0f)  \
    P(float, w, W, 0.0f)

class ZUFVec4 : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_VEC4_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_VEC4_H_
