/*
 * Defines the external render component from its two text properties.
 */
#include "template/model/zuf_external_render.h"

ZUF_COMPONENT_DEFINE(ZUFExternalRender, ZUFComponent, ZUF_EXTERNAL_RENDER_PROPERTIES)
