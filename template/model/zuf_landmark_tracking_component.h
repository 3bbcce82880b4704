#ifndef TEMPLATE_MODEL_ZUF_LANDMARK_TRACKING_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_LANDMARK_TRACKING_COMPONENT_H_

// Marker: the entity uses landmark tracking.

#include "template/model/zuf_component.h"

class ZUFLandmarkTrackingComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LANDMARK_TRACKING_COMPONENT_H_
