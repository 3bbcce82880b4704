/*
 * Declares a serializable record of three floats; it derives from ZUFSerializable directly and
 * does not extend ZUFVec2.
 */
#ifndef TEMPLATE_MODEL_ZUF_VEC3_H_
#define TEMPLATE_MODEL_ZUF_VEC3_H_

// Three-component vector.

#include "template/model/zuf_serializable.h"

#define ZUF_VEC3_PROPERTIES(P) \
    P(float, x, X, 0.0f)  \
    P(float, y, Y, 0.0f)  \
    P(float, z, Z, 0.0f)

class ZUFVec3 : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_VEC3_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_VEC3_H_
