/*
 * Defines ZUFCanvas as a component, adding its property list to ZUFComponent's.
 */
#include "template/model/zuf_canvas.h"

ZUF_COMPONENT_DEFINE(ZUFCanvas, ZUFComponent, ZUF_CANVAS_PROPERTIES)
