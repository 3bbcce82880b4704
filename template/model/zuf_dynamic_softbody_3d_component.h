/*
 * Holds the settings of a soft body as one long property list, which the class declaration expands
 * into its mapped fields. The code here stores values and computes nothing. Switches such as
 * aero_mode_enabled_ and anchor_enabled_ are fields separate from the values they accompany, so a
 * value can be set while its switch is still false.
 */
#ifndef TEMPLATE_MODEL_ZUF_DYNAMIC_SOFTBODY_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_DYNAMIC_SOFTBODY_3D_COMPONENT_H_

// Soft body: mass, material, solver, aerodynamics, anchors and collision
// settings (the filter mask has every bit set at first).

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_soft_anchor_data.h"
#include "template/model/zuf_vec3.h"

// Rows read type, field name, capitalised name and default; no_collision_objects_ids_ adds a fifth
// entry, a number-array option, because its C++ type is plain JSON and says nothing about the
// elements. The trailing underscores are part of the names. With the defaults, group 1 and mask -1
// share bit 0 (1 & -1 = 1). A row that is not the last must end in a backslash, and a // comment
// inside the list would swallow the rows after it.
#define ZUF_DYNAMIC_SOFTBODY_3D_COMPONENT_PROPERTIES(P)                                              \
    P(float, total_mass_, Total_mass_, 1.0f)                                                         \
    P(std::int64_t, cfg_blend_constraint_strength_, Cfg_blend_constraint_strength_, 0)               \
    P(float, cfg_material_linear_stiffness_, Cfg_material_linear_stiffness_, 1.0f)                   \
    P(float, cfg_linear_damping_, Cfg_linear_damping_, 0.0f)                                         \
    P(float, cfg_dynamic_friction_, Cfg_dynamic_friction_, 0.2f)                                     \
    P(float, cfg_pressure_, Cfg_pressure_, 0.0f)                                                     \
    P(std::int64_t, velocity_solver_iterations_, Velocity_solver_iterations_, 0)                     \
    P(std::int64_t, position_solver_iterations_, Position_solver_iterations_, 1)                     \
    P(bool, aero_mode_enabled_, Aero_mode_enabled_, false)                                           \
    P(std::int64_t, aero_mode_, Aero_mode_, 0)                                                       \
    P(std::shared_ptr<ZUFVec3>, wind_velocity_, Wind_velocity_, std::make_shared<ZUFVec3>())         \
    P(float, cfg_drag_coefficient_, Cfg_drag_coefficient_, 0.0f)                                     \
    P(float, cfg_lift_coefficient_, Cfg_lift_coefficient_, 0.0f)                                     \
    P(bool, anchor_enabled_, Anchor_enabled_, false)                                                 \
    P(std::vector<std::shared_ptr<ZUFSoftAnchorData>>, anchor_lists_, Anchor_lists_, {})             \
    P(bool, collision_filter_enabled_, Collision_filter_enabled_, false)                             \
    P(std::int64_t, collision_mode_, Collision_mode_, 0)                                             \
    P(float, collision_margin_, Collision_margin_, 0.01f)                                            \
    P(nlohmann::json, no_collision_objects_ids_, No_collision_objects_ids_, nlohmann::json::array(), \
      jsonmodel::numberArray())                                                                      \
    P(bool, enable_point_fuse_, Enable_point_fuse_, false)                                           \
    P(std::int64_t, collision_filter_group_, Collision_filter_group_, 1)                             \
    P(std::int64_t, collision_filter_mask_, Collision_filter_mask_, -1)                              \
    P(bool, emit_collision_event_, Emit_collision_event_, false)

class ZUFDynamicSoftbody3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_DYNAMIC_SOFTBODY_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DYNAMIC_SOFTBODY_3D_COMPONENT_H_
