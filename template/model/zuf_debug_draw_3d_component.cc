/*
 * Expands the definition macro for a component with no mapped properties of its own.
 */
#include "template/model/zuf_debug_draw_3d_component.h"

ZUF_COMPONENT_DEFINE(ZUFDebugDraw3DComponent, ZUFComponent, JSONMODEL_NO_PROPERTIES)
