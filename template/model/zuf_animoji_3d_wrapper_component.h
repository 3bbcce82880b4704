/*
 * Declares an avatar component from one property list, which the class hands to the declare macro.
 * An entry gives a type, a name, that name capitalised and a starting value, so adding a property
 * means adding one entry.
 */
#ifndef TEMPLATE_MODEL_ZUF_ANIMOJI_3D_WRAPPER_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_ANIMOJI_3D_WRAPPER_COMPONENT_H_

// Avatar wrapper: the avatar's values plus a pro-mode switch and a smoothing
// strength.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_animoji_config.h"
#include "template/model/zuf_component.h"
#include "template/model/zuf_eye_setting.h"

// The eye setting starts as a new object, not null, while the config list starts empty. The last
// entry has no trailing backslash: to append another, put one there first.
#define ZUF_ANIMOJI_3D_WRAPPER_COMPONENT_PROPERTIES(P)                                  \
    P(std::vector<std::shared_ptr<ZUFAnimojiConfig>>, animojiConfig, AnimojiConfig, {}) \
    P(std::string, morphName, MorphName, "")                                            \
    P(bool, trackEyeRoll, TrackEyeRoll, false)                                          \
    P(std::int64_t, eyeBoneId, EyeBoneId, -1)                                           \
    P(bool, enableProMode, EnableProMode, false)                                        \
    P(float, smoothStrength, SmoothStrength, 0.0f)                                      \
    P(std::shared_ptr<ZUFEyeSetting>, eyeSetting, EyeSetting, std::make_shared<ZUFEyeSetting>())

class ZUFAnimoji3DWrapperComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_ANIMOJI_3D_WRAPPER_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ANIMOJI_3D_WRAPPER_COMPONENT_H_
