/*
 * Holds body reshaping amounts as floats in one component, with three tuning values beside them.
 */
#ifndef TEMPLATE_MODEL_ZUF_BEAUTY_BODY_H_
#define TEMPLATE_MODEL_ZUF_BEAUTY_BODY_H_

// Body reshaping strengths and the three thin-body parameters.

#include "template/model/zuf_component.h"

// The seven strengths start at 0, whereas the thin-body parameters start at 1.05, 1.2 and 1.3,
// rising from Min through Max to Over. Resetting those three to 0 would lose that order.
#define ZUF_BEAUTY_BODY_PROPERTIES(P)                           \
    P(float, longLegStrength, LongLegStrength, 0.0f)            \
    P(float, thinBodyStrength, ThinBodyStrength, 0.0f)          \
    P(float, autothinBodyStrength, AutothinBodyStrength, 0.0f)  \
    P(float, thinShoulderStrength, ThinShoulderStrength, 0.0f)  \
    P(float, slimWaistStrength, SlimWaistStrength, 0.0f)        \
    P(float, slimHeadStrength, SlimHeadStrength, 0.0f)          \
    P(float, slimLegStrength, SlimLegStrength, 0.0f)            \
    P(float, thinBodyParamMin, ThinBodyParamMin, 1.05f)         \
    P(float, thinBodyParamMax, ThinBodyParamMax, 1.2f)          \
    P(float, thinBodyParamOver, ThinBodyParamOver, 1.3f)

class ZUFBeautyBody : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BEAUTY_BODY_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BEAUTY_BODY_H_
