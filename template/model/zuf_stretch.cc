/*
 * Defines the ZUFStretch component from its table of strengths.
 */
#include "template/model/zuf_stretch.h"

ZUF_COMPONENT_DEFINE(ZUFStretch, ZUFComponent, ZUF_STRETCH_PROPERTIES)
