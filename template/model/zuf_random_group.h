/*
 * Declares a component that holds the data for a random choice; the choice itself is not made
 * here.
 */
#ifndef TEMPLATE_MODEL_ZUF_RANDOM_GROUP_H_
#define TEMPLATE_MODEL_ZUF_RANDOM_GROUP_H_

// Weighted random choice among alternatives.

#include <cstdint>
#include <nlohmann/json.hpp>

#include "template/model/zuf_component.h"

// Both lists default to json::array() because a default-constructed json value is null, not an
// empty list.
#define ZUF_RANDOM_GROUP_PROPERTIES(P)                                                     \
    P(std::int64_t, randomType, RandomType, 1)                                             \
    P(nlohmann::json, weights, Weights, nlohmann::json::array(), jsonmodel::numberArray()) \
    P(nlohmann::json, selections, Selections, nlohmann::json::array(), jsonmodel::numberArray())

class ZUFRandomGroup : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_RANDOM_GROUP_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RANDOM_GROUP_H_
