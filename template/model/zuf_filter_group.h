/*
 * Declares a component that stores one integer and one string.
 */
#ifndef TEMPLATE_MODEL_ZUF_FILTER_GROUP_H_
#define TEMPLATE_MODEL_ZUF_FILTER_GROUP_H_

// A filter group's number and name.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

// This id is an ordinary property starting at 0; the list ties it to no entity.
#define ZUF_FILTER_GROUP_PROPERTIES(P) \
    P(std::int64_t, id, Id, 0)      \
    P(std::string, name, Name, "")

class ZUFFilterGroup : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FILTER_GROUP_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FILTER_GROUP_H_
