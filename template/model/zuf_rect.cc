/*
 * Defines ZUFRect, the record that ZUFRectMake fills.
 */
#include "template/model/zuf_rect.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFRect, ZUFSerializable, ZUF_RECT_PROPERTIES)
