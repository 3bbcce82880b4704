/*
 * Defines ZUFResourceComponent from its single source string.
 */
#include "template/model/zuf_resource_component.h"

ZUF_COMPONENT_DEFINE(ZUFResourceComponent, ZUFComponent, ZUF_RESOURCE_COMPONENT_PROPERTIES)
