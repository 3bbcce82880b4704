/*
 * Defines the ZUFSmooth component from its header's property table.
 */
#include "template/model/zuf_smooth.h"

ZUF_COMPONENT_DEFINE(ZUFSmooth, ZUFComponent, ZUF_SMOOTH_PROPERTIES)
