/*
 * Declares a component for a stylising effect, whose fields all come from one property list that
 * the class declaration and the source file both expand.
 */
#ifndef TEMPLATE_MODEL_ZUF_STYLIZED_H_
#define TEMPLATE_MODEL_ZUF_STYLIZED_H_

// Stylisation: style type, denoising, and LUT and material paths by key.

#include <nlohmann/json.hpp>
#include <string>

#include "template/model/zuf_component.h"

// Each P row gives type, field name, capitalised name, default and, for JSON fields, the expected
// shape. Both path maps start as an empty object rather than JSON null.
#define ZUF_STYLIZED_PROPERTIES(P)                                                                 \
    P(std::string, stylizedType, StylizedType, "OldComicFilter")                                   \
    P(bool, isDenoise, IsDenoise, false)                                                           \
    P(nlohmann::json, lutPaths, LutPaths, nlohmann::json::object(), jsonmodel::stringDictionary()) \
    P(nlohmann::json, materialPaths, MaterialPaths, nlohmann::json::object(), jsonmodel::stringDictionary())

class ZUFStylized : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_STYLIZED_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_STYLIZED_H_
