/*
 * Defines ZUFRigidDynamicProperty3DComponent from its switch and five vectors.
 */
#include "template/model/zuf_rigid_dynamic_property_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFRigidDynamicProperty3DComponent, ZUFComponent,
                     ZUF_RIGID_DYNAMIC_PROPERTY_3D_COMPONENT_PROPERTIES)
