#ifndef TEMPLATE_MODEL_ZUF_DEVICE_TRACKING_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_DEVICE_TRACKING_COMPONENT_H_

// Device tracking: the mode (written, read and reported by its name) and
// automatic placement.

#include <cstdint>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

#define ZUF_DEVICE_TRACKING_COMPONENT_PROPERTIES(P)                                                          \
    P(std::int64_t, trackingMode, TrackingMode, 0, jsonmodel::convertWith<ZUFTrackingModeStringConverter>()) \
    P(bool, autoPlace, AutoPlace, true)

class ZUFDeviceTrackingComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_DEVICE_TRACKING_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DEVICE_TRACKING_COMPONENT_H_
