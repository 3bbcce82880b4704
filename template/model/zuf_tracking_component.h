#ifndef TEMPLATE_MODEL_ZUF_TRACKING_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_TRACKING_COMPONENT_H_

// Base of the subject trackers (faces, hands, bodies, cats): the points to align
// to, two pivot points for scaling, and which axes of position, rotation and
// scale follow the subject. Subclasses write these ten keys ahead of their own.

#include <cstdint>
#include <nlohmann/json.hpp>

#include "template/model/zuf_component.h"

#define ZUF_TRACKING_COMPONENT_PROPERTIES(P)                                                           \
    P(nlohmann::json, alignPoints, AlignPoints, nlohmann::json::array({64}), jsonmodel::numberArray()) \
    P(std::int64_t, scalePivotPoint1, ScalePivotPoint1, 0)                                             \
    P(std::int64_t, scalePivotPoint2, ScalePivotPoint2, 18)                                            \
    P(bool, xAxisTrack, XAxisTrack, true)                                                              \
    P(bool, yAxisTrack, YAxisTrack, true)                                                              \
    P(bool, xAxisRotateTrack, XAxisRotateTrack, true)                                                  \
    P(bool, yAxisRotateTrack, YAxisRotateTrack, true)                                                  \
    P(bool, zAxisRotateTrack, ZAxisRotateTrack, true)                                                  \
    P(bool, xAxisScale, XAxisScale, true)                                                              \
    P(bool, yAxisScale, YAxisScale, true)

class ZUFTrackingComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TRACKING_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TRACKING_COMPONENT_H_
