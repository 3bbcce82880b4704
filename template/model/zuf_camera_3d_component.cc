/*
 * Defines the 3D camera component from its header's property list.
 */
#include "template/model/zuf_camera_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFCamera3DComponent, ZUFComponent, ZUF_CAMERA_3D_COMPONENT_PROPERTIES)
