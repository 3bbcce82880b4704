#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_IRIS_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_IRIS_H_

// Iris makeup: iris image, eye mask and radius multiplier.

#include <string>

#include "template/model/zuf_makeup_component.h"

#define ZUF_MAKEUP_IRIS_PROPERTIES(P)         \
    P(std::string, irisImage, IrisImage, "")  \
    P(std::string, eyeMask, EyeMask, "")      \
    P(float, multRadius, MultRadius, 0.72f)

class ZUFMakeupIris : public ZUFMakeupComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_IRIS_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_IRIS_H_
