#ifndef TEMPLATE_MODEL_ZUF_SHADOW_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_SHADOW_CONFIG_H_

// Shadow settings of a light: casting, map size, stabilisation, biases,
// polygon offsets and cascade count. A record: its setters only store.

#include <cstdint>

#include "template/model/zuf_serializable.h"

#define ZUF_SHADOW_CONFIG_PROPERTIES(P)                          \
    P(bool, castShadows, CastShadows, true)                      \
    P(std::int64_t, shadowMapSize, ShadowMapSize, 0)             \
    P(bool, stable, Stable, false)                               \
    P(float, constantBias, ConstantBias, 0.001f)                 \
    P(float, normalBias, NormalBias, 1.0f)                       \
    P(float, polygonOffsetConstant, PolygonOffsetConstant, 0.5f) \
    P(float, polygonOffsetSlope, PolygonOffsetSlope, 2.0f)       \
    P(std::int64_t, shadowCascades, ShadowCascades, 1)

class ZUFShadowConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SHADOW_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SHADOW_CONFIG_H_
