#ifndef TEMPLATE_MODEL_ZUF_MESH_RIGIDBODY_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_MESH_RIGIDBODY_3D_COMPONENT_H_

// Rigid body whose shape is a triangle mesh named by a file path.

#include <string>

#include "template/model/zuf_rigidbody_3d_component.h"

#define ZUF_MESH_RIGIDBODY_3D_COMPONENT_PROPERTIES(P) P(std::string, triangle_file_path_, Triangle_file_path_, "")

class ZUFMeshRigidbody3DComponent : public ZUFRigidbody3DComponent {
    ZUF_COMPONENT_DECLARE(ZUF_MESH_RIGIDBODY_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_MESH_RIGIDBODY_3D_COMPONENT_H_
