/*
 * Defines ZUFPaint from the list that the header also declares.
 */
#include "template/model/zuf_paint.h"

ZUF_COMPONENT_DEFINE(ZUFPaint, ZUFComponent, ZUF_PAINT_PROPERTIES)
