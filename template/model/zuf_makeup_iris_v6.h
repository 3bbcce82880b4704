/*
 * Extends the shared makeup settings for irises. The class derives from ZUFMakeupComponent and not
 * from ZUFMakeupIris, so a pointer to the older class cannot refer to it.
 */
#ifndef TEMPLATE_MODEL_ZUF_MAKEUP_IRIS_V6_H_
#define TEMPLATE_MODEL_ZUF_MAKEUP_IRIS_V6_H_

// Iris makeup, V6 generation: images, premultiplication, radius scaling and
// liquify offsets; its own defaults.

#include <string>

#include "template/model/zuf_makeup_component.h"

// The irisImage, eyeMask and multRadius rows are repeated from ZUFMakeupIris because they are not
// inherited. The radius multiplier starts at 0.308 here against 0.72 there.
#define ZUF_MAKEUP_IRIS_V6_PROPERTIES(P)                  \
    P(std::string, irisImage, IrisImage, "")              \
    P(std::string, eyeMask, EyeMask, "")                  \
    P(bool, enablePreMultiply, EnablePreMultiply, false)  \
    P(float, multRadius, MultRadius, 0.308f)              \
    P(bool, enableRadiusScale, EnableRadiusScale, false)  \
    P(float, liquifyOffsetX, LiquifyOffsetX, 0.0f)        \
    P(float, liquifyOffsetY, LiquifyOffsetY, 0.0f)        \
    P(float, liquifyStrength, LiquifyStrength, 0.0f)      \
    P(float, radiusScale, RadiusScale, 1.0f)              \
    P(float, maxRadiusFactor, MaxRadiusFactor, 0.5f)

class ZUFMakeupIrisV6 : public ZUFMakeupComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MAKEUP_IRIS_V6_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MAKEUP_IRIS_V6_H_
