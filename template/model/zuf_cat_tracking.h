#ifndef TEMPLATE_MODEL_ZUF_CAT_TRACKING_H_
#define TEMPLATE_MODEL_ZUF_CAT_TRACKING_H_

// Follows cats with the base tracking settings; adds nothing.

#include "template/model/zuf_tracking_component.h"

class ZUFCatTracking : public ZUFTrackingComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CAT_TRACKING_H_
