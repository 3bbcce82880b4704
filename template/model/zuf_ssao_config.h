#ifndef TEMPLATE_MODEL_ZUF_SSAO_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_SSAO_CONFIG_H_

// Screen-space ambient occlusion: switch, radius, intensity, bias and power. A
// record: its setters only store.

#include "template/model/zuf_serializable.h"

#define ZUF_SSAO_CONFIG_PROPERTIES(P)    \
    P(bool, enable, Enable, false)       \
    P(float, radius, Radius, 0.3f)       \
    P(float, intensity, Intensity, 1.0f) \
    P(float, bias, Bias, 0.0005f)        \
    P(float, power, Power, 1.0f)

class ZUFSSAOConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SSAO_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SSAO_CONFIG_H_
