#ifndef TEMPLATE_MODEL_ZUF_FACE_MESH_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_FACE_MESH_COMPONENT_H_

// Face mesh: use-mesh switch, face index and type, mapping path. The keys
// with trailing underscores are the documents' own.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_FACE_MESH_COMPONENT_PROPERTIES(P)     \
    P(bool, useMesh, UseMesh, false)              \
    P(std::int64_t, face_index_, Face_index_, 0)  \
    P(std::int64_t, face_type_, Face_type_, 0)    \
    P(std::string, mappingPath, MappingPath, "")

class ZUFFaceMeshComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FACE_MESH_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACE_MESH_COMPONENT_H_
