/*
 * Defines the ZUFSmartColorItem record from its header's property table.
 */
#include "template/model/zuf_smart_color_item.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFSmartColorItem, ZUFSerializable, ZUF_SMART_COLOR_ITEM_PROPERTIES)
