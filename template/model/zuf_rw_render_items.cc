/*
 * Defines ZUFRWRenderItems, which has no properties of its own.
 */
#include "template/model/zuf_rw_render_items.h"

ZUF_COMPONENT_DEFINE(ZUFRWRenderItems, ZUFComponent, JSONMODEL_NO_PROPERTIES)
