/*
 * Adds body selection and a smoothing switch to what ZUFTrackingComponent provides.
 */
#ifndef TEMPLATE_MODEL_ZUF_BODY_TRACKING_H_
#define TEMPLATE_MODEL_ZUF_BODY_TRACKING_H_

// Follows bodies: detection smoothing and which bodies.

#include <nlohmann/json.hpp>

#include "template/model/zuf_tracking_component.h"

// bodyIndex starts as the one-element list [0], not an empty list, so body 0 is chosen at first.
#define ZUF_BODY_TRACKING_PROPERTIES(P)            \
    P(bool, isDetectSmooth, IsDetectSmooth, false) \
    P(nlohmann::json, bodyIndex, BodyIndex, nlohmann::json::array({0}), jsonmodel::numberArray())

class ZUFBodyTracking : public ZUFTrackingComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BODY_TRACKING_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BODY_TRACKING_H_
