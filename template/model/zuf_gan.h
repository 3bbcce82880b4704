#ifndef TEMPLATE_MODEL_ZUF_GAN_H_
#define TEMPLATE_MODEL_ZUF_GAN_H_

// Generative network effect: resource path, input resources, input map (name to
// name), strength factor, validation and culling of overlapping faces.

#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_GAN_PROPERTIES(P)                                                                            \
    P(std::string, resourcePath, ResourcePath, "")                                                       \
    P(nlohmann::json, inputResources, InputResources, nlohmann::json::array(), jsonmodel::stringArray()) \
    P(nlohmann::json, inputMap, InputMap, nlohmann::json::object(), jsonmodel::stringDictionary())       \
    P(float, factor, Factor, 1.0f)                                                                       \
    P(bool, need_validator, Need_validator, false)                                                       \
    P(bool, multiFacesOverlapCulling, MultiFacesOverlapCulling, true)

class ZUFGAN : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_GAN_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_GAN_H_
