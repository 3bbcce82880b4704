#ifndef TEMPLATE_MODEL_ZUF_LIGHT_ESTIMATE_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_LIGHT_ESTIMATE_COMPONENT_H_

// Light estimation: estimate type, render target key, image path, which of
// intensity (with bounds, not checked against each other), colour and direction
// are estimated, and setting by script.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_LIGHT_ESTIMATE_COMPONENT_PROPERTIES(P)            \
    P(std::int64_t, lightEstimateType, LightEstimateType, 0)  \
    P(std::string, renderTargetKey, RenderTargetKey, "")      \
    P(std::string, imagePath, ImagePath, "")                  \
    P(bool, enableLightIntensity, EnableLightIntensity, true) \
    P(float, lightIntensityMax, LightIntensityMax, 50.0f)     \
    P(float, lightIntensityMin, LightIntensityMin, 0.0f)      \
    P(bool, enableLightColor, EnableLightColor, true)         \
    P(bool, enableLightDirection, EnableLightDirection, true) \
    P(bool, useScriptSet, UseScriptSet, false)

class ZUFLightEstimateComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_LIGHT_ESTIMATE_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LIGHT_ESTIMATE_COMPONENT_H_
