/*
 * Declares a component that carries a single string, empty until one is set or read.
 */
#ifndef TEMPLATE_MODEL_ZUF_TEXT_H_
#define TEMPLATE_MODEL_ZUF_TEXT_H_

// A text.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_TEXT_PROPERTIES(P) P(std::string, text, Text, "")

class ZUFText : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TEXT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TEXT_H_
