#ifndef TEMPLATE_MODEL_ZUF_AVATAR_2D_H_
#define TEMPLATE_MODEL_ZUF_AVATAR_2D_H_

// 2D avatar: render target key, animation names, animation queue, size, the
// animation trigger description (JSON text, kept unparsed) and source.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_size.h"

#define ZUF_AVATAR_2D_PROPERTIES(P)                                                                      \
    P(std::string, renderTargetKey, RenderTargetKey, "")                                                 \
    P(nlohmann::json, animationList, AnimationList, nlohmann::json::array(), jsonmodel::stringArray())   \
    P(nlohmann::json, animationQueue, AnimationQueue, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(std::shared_ptr<ZUFSize>, size, Size, std::make_shared<ZUFSize>())                                 \
    P(std::string, animationTriggerJSONString, AnimationTriggerJSONString, "")                           \
    P(std::string, src, Src, "")

class ZUFAvatar2D : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_AVATAR_2D_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_AVATAR_2D_H_
