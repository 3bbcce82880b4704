#ifndef TEMPLATE_MODEL_ZUF_SCRIPT_H_
#define TEMPLATE_MODEL_ZUF_SCRIPT_H_

// The script that drives an entity and the AI results and data it needs.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_SCRIPT_PROPERTIES(P)                                                                   \
    P(std::string, scriptPath, ScriptPath, {})                                                     \
    P(nlohmann::json, aiRequire, AiRequire, nlohmann::json::array(), jsonmodel::stringArray())     \
    P(nlohmann::json, dataRequire, DataRequire, nlohmann::json::array(), jsonmodel::stringArray()) \
    P(std::int64_t, entityIDOffset, EntityIDOffset, 0)

class ZUFScript : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SCRIPT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SCRIPT_H_
