#ifndef TEMPLATE_MODEL_ZUF_FACE_3D_MESH_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_FACE_3D_MESH_COMPONENT_H_

// 3D face mesh: face number, normal updates, face type and index file.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_FACE_3D_MESH_COMPONENT_PROPERTIES(P) \
    P(std::int64_t, faceIndex, FaceIndex, 0)     \
    P(bool, updateNormal, UpdateNormal, false)   \
    P(std::int64_t, faceType, FaceType, 0)       \
    P(std::string, indexPath, IndexPath, "")

class ZUFFace3DMeshComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FACE_3D_MESH_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACE_3D_MESH_COMPONENT_H_
