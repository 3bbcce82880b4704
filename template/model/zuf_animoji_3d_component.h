/*
 * Combines plain settings, a list of shared pair records and one nested settings object into a
 * single component, all declared through one property list.
 */
#ifndef TEMPLATE_MODEL_ZUF_ANIMOJI_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_ANIMOJI_3D_COMPONENT_H_

// Avatar: morph name, eye-roll tracking, eye bone (-1 is none), blend-shape to
// expression pairs and its own eye setting.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_animoji_config.h"
#include "template/model/zuf_component.h"
#include "template/model/zuf_eye_setting.h"

// The eyeSetting default is a made object, not null, while animojiConfig starts empty. Each line
// but the last needs its backslash, and a // comment between entries would swallow the rest, since
// lines are joined before comments are removed.
#define ZUF_ANIMOJI_3D_COMPONENT_PROPERTIES(P)                                          \
    P(std::string, morphName, MorphName, "")                                            \
    P(bool, trackEyeRoll, TrackEyeRoll, false)                                          \
    P(std::int64_t, eyeBoneId, EyeBoneId, -1)                                           \
    P(std::vector<std::shared_ptr<ZUFAnimojiConfig>>, animojiConfig, AnimojiConfig, {}) \
    P(std::shared_ptr<ZUFEyeSetting>, eyeSetting, EyeSetting, std::make_shared<ZUFEyeSetting>())

class ZUFAnimoji3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_ANIMOJI_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ANIMOJI_3D_COMPONENT_H_
