/*
 * Defines the 3D light's members and its type string, "Light3DComponent".
 */
#include "template/model/zuf_light_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFLight3DComponent, ZUFComponent, ZUF_LIGHT_3D_COMPONENT_PROPERTIES)
