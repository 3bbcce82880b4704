/*
 * Defines ZUFRigidbody3DComponent, from which ZUFMeshRigidbody3DComponent derives.
 */
#include "template/model/zuf_rigidbody_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFRigidbody3DComponent, ZUFComponent, ZUF_RIGIDBODY_3D_COMPONENT_PROPERTIES)
