/*
 * Defines the brush-list component's members and its type string, "LiquefactionV6".
 */
#include "template/model/zuf_liquefaction_v6.h"

ZUF_COMPONENT_DEFINE(ZUFLiquefactionV6, ZUFComponent, ZUF_LIQUEFACTION_V6_PROPERTIES)
