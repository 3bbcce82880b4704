#ifndef TEMPLATE_MODEL_ZUF_BONE_COLLISION_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_BONE_COLLISION_3D_COMPONENT_H_

// Bone colliders and bone constraints (a list of lists; elements that are not
// lists are dropped when read).

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "template/model/zuf_bone_collision_obj.h"
#include "template/model/zuf_component.h"

#define ZUF_BONE_COLLISION_3D_COMPONENT_PROPERTIES(P)                                        \
    P(std::vector<std::shared_ptr<ZUFBoneCollisionObj>>, collision_objs, Collision_objs, {}) \
    P(nlohmann::json, bone_constraints, Bone_constraints, nlohmann::json::array(), jsonmodel::arrayOfArrays())

class ZUFBoneCollision3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BONE_COLLISION_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BONE_COLLISION_3D_COMPONENT_H_
