/*
 * Defines one hair colour effect with the record macro, as ZUFEyeSetting does.
 */
#include "template/model/zuf_hair_color_item.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFHairColorItem, ZUFSerializable, ZUF_HAIR_COLOR_ITEM_PROPERTIES)
