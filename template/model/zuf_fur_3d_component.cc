/*
 * Defines the fur component from its file and scaling rows.
 */
#include "template/model/zuf_fur_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFFur3DComponent, ZUFComponent, ZUF_FUR_3D_COMPONENT_PROPERTIES)
