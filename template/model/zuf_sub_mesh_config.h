/*
 * Declares a record, derived from ZUFSerializable rather than ZUFComponent, that holds the
 * material keys of one sub-mesh.
 */
#ifndef TEMPLATE_MODEL_ZUF_SUB_MESH_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_SUB_MESH_CONFIG_H_

// Material resources of one sub-mesh.

#include <nlohmann/json.hpp>

#include "template/model/zuf_serializable.h"

// The default is an empty JSON array, not null, and stringArray() marks the elements as strings.
#define ZUF_SUB_MESH_CONFIG_PROPERTIES(P) \
    P(nlohmann::json, materialResourceKeys, MaterialResourceKeys, nlohmann::json::array(), jsonmodel::stringArray())

class ZUFSubMeshConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SUB_MESH_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SUB_MESH_CONFIG_H_
