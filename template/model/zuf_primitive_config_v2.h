/*
 * Declares a record with the same two resource keys as ZUFPrimitiveConfig but no index or
 * switches. It does not derive from that class, so neither can stand in for the other.
 */
#ifndef TEMPLATE_MODEL_ZUF_PRIMITIVE_CONFIG_V2_H_
#define TEMPLATE_MODEL_ZUF_PRIMITIVE_CONFIG_V2_H_

// Material and mesh resources of one primitive.

#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_PRIMITIVE_CONFIG_V2_PROPERTIES(P) \
    P(std::string, materialResourceKey, MaterialResourceKey, "")  \
    P(std::string, meshResourceKey, MeshResourceKey, "")

class ZUFPrimitiveConfigV2 : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_PRIMITIVE_CONFIG_V2_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PRIMITIVE_CONFIG_V2_H_
