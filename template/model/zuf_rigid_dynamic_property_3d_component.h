/*
 * Declares a component that carries the forces and impulses for a body as five nested vectors,
 * plus a switch for its own gravity.
 */
#ifndef TEMPLATE_MODEL_ZUF_RIGID_DYNAMIC_PROPERTY_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_RIGID_DYNAMIC_PROPERTY_3D_COMPONENT_H_

// Forces on a body: a gravity of its own, force, torque, linear and angular
// impulse.

#include <memory>

#include "template/model/zuf_component.h"
#include "template/model/zuf_vec3.h"

// Each vector default is a separate make_shared call, so the five start as distinct objects and a
// change to force_ leaves torque_ alone. The gravity switch is a property apart from its vector:
// assigning independent_gravity_ does not set independent_gravity_enabled_, which starts as false.
#define ZUF_RIGID_DYNAMIC_PROPERTY_3D_COMPONENT_PROPERTIES(P)                                            \
    P(bool, independent_gravity_enabled_, Independent_gravity_enabled_, false)                           \
    P(std::shared_ptr<ZUFVec3>, independent_gravity_, Independent_gravity_, std::make_shared<ZUFVec3>()) \
    P(std::shared_ptr<ZUFVec3>, force_, Force_, std::make_shared<ZUFVec3>())                             \
    P(std::shared_ptr<ZUFVec3>, torque_, Torque_, std::make_shared<ZUFVec3>())                           \
    P(std::shared_ptr<ZUFVec3>, linear_impulse_, Linear_impulse_, std::make_shared<ZUFVec3>())           \
    P(std::shared_ptr<ZUFVec3>, angular_impulse_, Angular_impulse_, std::make_shared<ZUFVec3>())

class ZUFRigidDynamicProperty3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_RIGID_DYNAMIC_PROPERTY_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RIGID_DYNAMIC_PROPERTY_3D_COMPONENT_H_
