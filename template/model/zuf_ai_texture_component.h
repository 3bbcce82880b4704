#ifndef TEMPLATE_MODEL_ZUF_AI_TEXTURE_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_AI_TEXTURE_COMPONENT_H_

// Texture produced by an AI model: AI and input types, real-time flag, input
// render target, resource path, frame rate, preloading, output render targets,
// and input and output parameters (any JSON values, kept as they come).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_AI_TEXTURE_COMPONENT_PROPERTIES(P)                                                                       \
    P(std::string, aiType, AiType, "")                                                                               \
    P(std::string, aiInputType, AiInputType, "")                                                                     \
    P(bool, isRealTimeResult, IsRealTimeResult, true)                                                                \
    P(std::string, inputRenderTarget, InputRenderTarget, "")                                                         \
    P(std::string, resourcePath, ResourcePath, "")                                                                   \
    P(std::int64_t, fps, Fps, 1)                                                                                     \
    P(bool, preLoad, PreLoad, false)                                                                                 \
    P(nlohmann::json, renderTargetList, RenderTargetList, nlohmann::json::array(), jsonmodel::stringArray())         \
    P(nlohmann::json, aiTextureInputParams, AiTextureInputParams, nlohmann::json::object(), jsonmodel::dictionary()) \
    P(nlohmann::json, aiTextureOutputParams, AiTextureOutputParams, nlohmann::json::object(), jsonmodel::dictionary())

class ZUFAITextureComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_AI_TEXTURE_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_AI_TEXTURE_COMPONENT_H_
