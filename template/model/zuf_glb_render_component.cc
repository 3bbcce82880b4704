/*
 * Defines the glTF render component from its single key row.
 */
#include "template/model/zuf_glb_render_component.h"

ZUF_COMPONENT_DEFINE(ZUFGlbRenderComponent, ZUFComponent, ZUF_GLB_RENDER_COMPONENT_PROPERTIES)
