#ifndef TEMPLATE_MODEL_ZUF_TIPS_H_
#define TEMPLATE_MODEL_ZUF_TIPS_H_

// A hint text and image shown to the user.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_TIPS_PROPERTIES(P)     \
    P(std::string, tips, Tips, "") \
    P(std::string, image, Image, "")

class ZUFTips : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TIPS_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TIPS_H_
