/*
 * Defines ZUFPosition as a component, unlike the ZUFQuat record.
 */
#include "template/model/zuf_position.h"

ZUF_COMPONENT_DEFINE(ZUFPosition, ZUFComponent, ZUF_POSITION_PROPERTIES)
