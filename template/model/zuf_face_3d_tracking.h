#ifndef TEMPLATE_MODEL_ZUF_FACE_3D_TRACKING_H_
#define TEMPLATE_MODEL_ZUF_FACE_3D_TRACKING_H_

// Marker: the entity uses 3D face tracking.

#include "template/model/zuf_component.h"

class ZUFFace3DTracking : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACE_3D_TRACKING_H_
