/*
 * Defines the compound body, adding its shape list to ZUFRigidbody3DComponent's properties.
 */
#include "template/model/zuf_compound_rigidbody_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFCompoundRigidbody3DComponent, ZUFRigidbody3DComponent,
                     ZUF_COMPOUND_RIGIDBODY_3D_COMPONENT_PROPERTIES)
