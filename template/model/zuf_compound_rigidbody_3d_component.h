/*
 * Declares a rigid body component that extends ZUFRigidbody3DComponent with one property, a list
 * of shape records.
 */
#ifndef TEMPLATE_MODEL_ZUF_COMPOUND_RIGIDBODY_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_COMPOUND_RIGIDBODY_3D_COMPONENT_H_

// Rigid body made of a list of collision shapes.

#include <memory>
#include <vector>

#include "template/model/zuf_collision_shape_data.h"
#include "template/model/zuf_rigidbody_3d_component.h"

// The list starts empty, so a new body has no shapes until some are set or read.
#define ZUF_COMPOUND_RIGIDBODY_3D_COMPONENT_PROPERTIES(P) \
    P(std::vector<std::shared_ptr<ZUFCollisionShapeData>>, shape_data_array_, Shape_data_array_, {})

class ZUFCompoundRigidbody3DComponent : public ZUFRigidbody3DComponent {
    ZUF_COMPONENT_DECLARE(ZUF_COMPOUND_RIGIDBODY_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_COMPOUND_RIGIDBODY_3D_COMPONENT_H_
