/*
 * Defines the face mesh component from its four property rows.
 */
#include "template/model/zuf_face_mesh_component.h"

ZUF_COMPONENT_DEFINE(ZUFFaceMeshComponent, ZUFComponent, ZUF_FACE_MESH_COMPONENT_PROPERTIES)
