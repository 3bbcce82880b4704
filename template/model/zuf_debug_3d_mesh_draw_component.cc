/*
 * Defines ZUFDebug3dMeshDrawComponent through the record macro, with ZUFSerializable as its
 * parent.
 */
#include "template/model/zuf_debug_3d_mesh_draw_component.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFDebug3dMeshDrawComponent, ZUFSerializable, ZUF_DEBUG_3D_MESH_DRAW_COMPONENT_PROPERTIES)
