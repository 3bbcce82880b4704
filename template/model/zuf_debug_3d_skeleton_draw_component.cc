/*
 * Defines ZUFDebug3dSkeletonDrawComponent through the record macro, with ZUFSerializable as its
 * parent.
 */
#include "template/model/zuf_debug_3d_skeleton_draw_component.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFDebug3dSkeletonDrawComponent, ZUFSerializable, ZUF_DEBUG_3D_SKELETON_DRAW_COMPONENT_PROPERTIES)
