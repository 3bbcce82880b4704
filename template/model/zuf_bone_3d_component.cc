/*
 * Defines the bone id component from its header's one-entry list.
 */
#include "template/model/zuf_bone_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFBone3DComponent, ZUFComponent, ZUF_BONE_3D_COMPONENT_PROPERTIES)
