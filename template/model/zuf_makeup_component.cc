/*
 * Defines the shared makeup base; its own type string is "MakeupComponent".
 */
#include "template/model/zuf_makeup_component.h"

ZUF_COMPONENT_DEFINE(ZUFMakeupComponent, ZUFComponent, ZUF_MAKEUP_COMPONENT_PROPERTIES)
