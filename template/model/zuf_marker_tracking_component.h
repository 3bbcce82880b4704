/*
 * Keeps the image marker to track as one string, empty at first, in a component whose type string
 * is "MarkerTrackingComponent".
 */
#ifndef TEMPLATE_MODEL_ZUF_MARKER_TRACKING_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_MARKER_TRACKING_COMPONENT_H_

// Tracking of an image marker.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_MARKER_TRACKING_COMPONENT_PROPERTIES(P) P(std::string, imageMarker, ImageMarker, "")

class ZUFMarkerTrackingComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MARKER_TRACKING_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MARKER_TRACKING_COMPONENT_H_
