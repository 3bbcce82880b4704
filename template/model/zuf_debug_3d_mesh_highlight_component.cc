/*
 * Defines ZUFDebug3dMeshHighlightComponent through the record macro, with ZUFSerializable as its
 * parent.
 */
#include "template/model/zuf_debug_3d_mesh_highlight_component.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFDebug3dMeshHighlightComponent, ZUFSerializable, ZUF_DEBUG_3D_MESH_HIGHLIGHT_COMPONENT_PROPERTIES)
