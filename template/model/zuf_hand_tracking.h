#ifndef TEMPLATE_MODEL_ZUF_HAND_TRACKING_H_
#define TEMPLATE_MODEL_ZUF_HAND_TRACKING_H_

// Follows hands: detection smoothing and which hands (none when new).

#include <nlohmann/json.hpp>

#include "template/model/zuf_tracking_component.h"

#define ZUF_HAND_TRACKING_PROPERTIES(P)            \
    P(bool, isDetectSmooth, IsDetectSmooth, false) \
    P(nlohmann::json, handIndex, HandIndex, nlohmann::json::array(), jsonmodel::numberArray())

class ZUFHandTracking : public ZUFTrackingComponent {
    ZUF_COMPONENT_DECLARE(ZUF_HAND_TRACKING_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_HAND_TRACKING_H_
