/*
 * Declares a record that ties a primitive index to its material and mesh keys, shadow and culling
 * switches, and blend order.
 */
#ifndef TEMPLATE_MODEL_ZUF_PRIMITIVE_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_PRIMITIVE_CONFIG_H_

// Rendering settings of one mesh primitive; index -1 is none.

#include <cstdint>
#include <string>

#include "template/model/zuf_serializable.h"

// Shadows and frustum culling are on from the start, so a host has to write false to turn them
// off. The index starts at -1 because 0 is a usable index.
#define ZUF_PRIMITIVE_CONFIG_PROPERTIES(P) \
    P(std::int64_t, primitiveIndex, PrimitiveIndex, -1)           \
    P(bool, receiveShadow, ReceiveShadow, true)                   \
    P(bool, castShadow, CastShadow, true)                         \
    P(bool, frustumCulling, FrustumCulling, true)                 \
    P(std::string, materialResourceKey, MaterialResourceKey, "")  \
    P(std::string, meshResourceKey, MeshResourceKey, "")          \
    P(std::int64_t, blendOrder, BlendOrder, 4)

class ZUFPrimitiveConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_PRIMITIVE_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PRIMITIVE_CONFIG_H_
