#ifndef TEMPLATE_MODEL_ZUF_QUAT_H_
#define TEMPLATE_MODEL_ZUF_QUAT_H_

// Quaternion fields; a new one is all zeros, not the identity rotation.

#include "template/model/zuf_serializable.h"

#define ZUF_QUAT_PROPERTIES(P) \
    P(float, w, W, 0.0f)  \
    P(float, x, X, 0.0f)  \
    P(float, y, Y, 0.0f)  \
    P(float, z, Z, 0.0f)

class ZUFQuat : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_QUAT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_QUAT_H_
