/*
 * Defines the ZUFTextReplaceItem record by expanding its property list over ZUFSerializable.
 */
#include "template/model/zuf_text_replace_item.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFTextReplaceItem, ZUFSerializable, ZUF_TEXT_REPLACE_ITEM_PROPERTIES)
