/*
 * Defines the blend mode component; ZUFComponent is its base.
 */
#include "template/model/zuf_blend_mode.h"

ZUF_COMPONENT_DEFINE(ZUFBlendMode, ZUFComponent, ZUF_BLEND_MODE_PROPERTIES)
