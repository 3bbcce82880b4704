/*
 * Defines the hair colour component from its list and mask rows.
 */
#include "template/model/zuf_hair_color.h"

ZUF_COMPONENT_DEFINE(ZUFHairColor, ZUFComponent, ZUF_HAIR_COLOR_PROPERTIES)
