/*
 * Defines the touch-manipulation component's members and its type string, "ManipulateComponent".
 */
#include "template/model/zuf_manipulate_component.h"

ZUF_COMPONENT_DEFINE(ZUFManipulateComponent, ZUFComponent, ZUF_MANIPULATE_COMPONENT_PROPERTIES)
