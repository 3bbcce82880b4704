/*
 * Defines the avatar component from its header's property list.
 */
#include "template/model/zuf_animoji_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFAnimoji3DComponent, ZUFComponent, ZUF_ANIMOJI_3D_COMPONENT_PROPERTIES)
