#ifndef TEMPLATE_MODEL_ZUF_BOUNDS_TRACKER_H_
#define TEMPLATE_MODEL_ZUF_BOUNDS_TRACKER_H_

// Bounds of a layer, named by key and VEX layer name, over a time range: the
// ZUFDefaultBoundsTracker geometry behind the two names.

#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_default_bounds_tracker.h"

#define ZUF_BOUNDS_TRACKER_PROPERTIES(P)           \
    P(std::string, key, Key, "")                   \
    P(std::string, vexLayerName, VexLayerName, "") \
    ZUF_DEFAULT_BOUNDS_TRACKER_PROPERTIES(P)

class ZUFBoundsTracker : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BOUNDS_TRACKER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BOUNDS_TRACKER_H_
