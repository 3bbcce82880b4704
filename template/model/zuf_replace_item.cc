/*
 * Defines ZUFReplaceItem, including its nested text style record.
 */
#include "template/model/zuf_replace_item.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFReplaceItem, ZUFSerializable, ZUF_REPLACE_ITEM_PROPERTIES)
