#ifndef TEMPLATE_MODEL_ZUF_POSITION_H_
#define TEMPLATE_MODEL_ZUF_POSITION_H_

// A position held by components; a component itself (type "Position") used like a record.

#include "template/model/zuf_component.h"

#define ZUF_POSITION_PROPERTIES(P) \
    P(float, x, X, 1.0f)  \
    P(float, y, Y, 1.0f)  \
    P(float, z, Z, 0.0f)

class ZUFPosition : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_POSITION_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_POSITION_H_
