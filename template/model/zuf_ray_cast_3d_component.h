#ifndef TEMPLATE_MODEL_ZUF_RAY_CAST_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_RAY_CAST_3D_COMPONENT_H_

// Ray-cast marker. A record despite its name: no properties, no "type"; it
// writes an empty object.

#include "template/model/zuf_serializable.h"

class ZUFRayCast3dComponent : public ZUFSerializable {
    JSONMODEL_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RAY_CAST_3D_COMPONENT_H_
