/*
 * Defines ZUFTouchComponent's members; its list adds just the enable flag.
 */
#include "template/model/zuf_touch_component.h"

ZUF_COMPONENT_DEFINE(ZUFTouchComponent, ZUFComponent, ZUF_TOUCH_COMPONENT_PROPERTIES)
