/*
 * Defines ZUFColorItem as a record from its six-float property list.
 */
#include "template/model/zuf_color_item.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFColorItem, ZUFSerializable, ZUF_COLOR_ITEM_PROPERTIES)
