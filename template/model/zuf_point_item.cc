/*
 * Defines ZUFPointItem as a record, based on ZUFSerializable.
 */
#include "template/model/zuf_point_item.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFPointItem, ZUFSerializable, ZUF_POINT_ITEM_PROPERTIES)
