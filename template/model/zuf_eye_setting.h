/*
 * Declares a plain data record whose fields and defaults come from one property list. It derives
 * from ZUFSerializable and uses JSONMODEL_DECLARE, where components use ZUF_COMPONENT_DECLARE; its
 * source file pairs this with ZUF_RECORD_DEFINE, and both must be given the same list.
 */
#ifndef TEMPLATE_MODEL_ZUF_EYE_SETTING_H_
#define TEMPLATE_MODEL_ZUF_EYE_SETTING_H_

// Eye setting of an avatar: eye type, gaze limits, sensitivities, offsets,
// canthus tilts and a pitch-yaw-roll axis list. A record: its setters only store.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "template/model/zuf_serializable.h"

// The limits start symmetric about zero: -0.36 to 0.36 sideways and -0.6 to 0.6 vertically. Each
// bound is its own row, so widening a range evenly takes two changes. pitchYawRollAxis starts as
// an empty array, so check its size before indexing it.
#define ZUF_EYE_SETTING_PROPERTIES(P)                                                                         \
    P(std::int64_t, eyeType, EyeType, 0)                                                                      \
    P(float, leftLimit, LeftLimit, -0.36f)                                                                    \
    P(float, rightLimit, RightLimit, 0.36f)                                                                   \
    P(float, lowerLimit, LowerLimit, -0.6f)                                                                   \
    P(float, upperLimit, UpperLimit, 0.6f)                                                                    \
    P(float, xSensitivity, XSensitivity, 2.0f)                                                                \
    P(float, ySensitivity, YSensitivity, 3.0f)                                                                \
    P(float, yOffset, YOffset, 0.0f)                                                                          \
    P(float, lookingDownBoost, LookingDownBoost, 2.0f)                                                        \
    P(float, innerCanthusTilt, InnerCanthusTilt, 0.0f)                                                        \
    P(float, outerCanthusTilt, OuterCanthusTilt, 0.0f)                                                        \
    P(nlohmann::json, pitchYawRollAxis, PitchYawRollAxis, nlohmann::json::array(), jsonmodel::numberArray())

class ZUFEyeSetting : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_EYE_SETTING_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_EYE_SETTING_H_
