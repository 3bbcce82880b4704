#ifndef TEMPLATE_MODEL_ZUF_VIGNETTE_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_VIGNETTE_CONFIG_H_

// Vignette: mid point, roundness, feather, colour and switch. A record: its
// setters only store.

#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_VIGNETTE_CONFIG_PROPERTIES(P)     \
    P(float, midPoint, MidPoint, 0.5f)        \
    P(float, roundness, Roundness, 0.5f)      \
    P(float, feather, Feather, 0.5f)          \
    P(std::string, color, Color, "#000000FF") \
    P(bool, enable, Enable, false)

class ZUFVignetteConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_VIGNETTE_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_VIGNETTE_CONFIG_H_
