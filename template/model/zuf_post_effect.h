#ifndef TEMPLATE_MODEL_ZUF_POST_EFFECT_H_
#define TEMPLATE_MODEL_ZUF_POST_EFFECT_H_

// Post effect given by a source text.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_POST_EFFECT_PROPERTIES(P) P(std::string, src, Src, "")

class ZUFPostEffect : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_POST_EFFECT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_POST_EFFECT_H_
