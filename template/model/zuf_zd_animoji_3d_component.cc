/*
 * Defines ZUFZDAnimoji3DComponent and its property list through one macro.
 */
#include "template/model/zuf_zd_animoji_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFZDAnimoji3DComponent, ZUFComponent, ZUF_ZD_ANIMOJI_3D_COMPONENT_PROPERTIES)
