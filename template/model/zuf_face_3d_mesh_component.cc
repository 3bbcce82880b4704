/*
 * Defines the 3D face mesh component from its four property rows.
 */
#include "template/model/zuf_face_3d_mesh_component.h"

ZUF_COMPONENT_DEFINE(ZUFFace3DMeshComponent, ZUFComponent, ZUF_FACE_3D_MESH_COMPONENT_PROPERTIES)
