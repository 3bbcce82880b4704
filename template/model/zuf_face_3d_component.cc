/*
 * Defines the 3D face component from the rows in its header.
 */
#include "template/model/zuf_face_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFFace3DComponent, ZUFComponent, ZUF_FACE_3D_COMPONENT_PROPERTIES)
