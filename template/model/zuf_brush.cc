/*
 * Defines the brush component from its header's property list.
 */
#include "template/model/zuf_brush.h"

ZUF_COMPONENT_DEFINE(ZUFBrush, ZUFComponent, ZUF_BRUSH_PROPERTIES)
