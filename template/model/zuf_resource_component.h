/*
 * Declares a component with one string property, src, which starts empty and has the same key as
 * in ZUFPostEffect.
 */
#ifndef TEMPLATE_MODEL_ZUF_RESOURCE_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_RESOURCE_COMPONENT_H_

// A resource source.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_RESOURCE_COMPONENT_PROPERTIES(P) P(std::string, src, Src, "")

class ZUFResourceComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_RESOURCE_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RESOURCE_COMPONENT_H_
