/*
 * Defines the resource-based liquefaction component and its type string, "Liquefaction".
 */
#include "template/model/zuf_liquefaction.h"

ZUF_COMPONENT_DEFINE(ZUFLiquefaction, ZUFComponent, ZUF_LIQUEFACTION_PROPERTIES)
