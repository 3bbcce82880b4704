/*
 * Holds a list of strings as the one property of a component; the same table drives both the
 * declaration here and the definition in the source file.
 */
#ifndef TEMPLATE_MODEL_ZUF_SCRIPT_BEHAVIORS_H_
#define TEMPLATE_MODEL_ZUF_SCRIPT_BEHAVIORS_H_

// Property names of the behaviours a script exposes.

#include <nlohmann/json.hpp>

#include "template/model/zuf_component.h"

// Starts as an empty JSON array rather than null, with the mapper told to expect string elements.
#define ZUF_SCRIPT_BEHAVIORS_PROPERTIES(P) \
    P(nlohmann::json, behaviorProperties, BehaviorProperties, nlohmann::json::array(), jsonmodel::stringArray())

class ZUFScriptBehaviors : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SCRIPT_BEHAVIORS_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SCRIPT_BEHAVIORS_H_
