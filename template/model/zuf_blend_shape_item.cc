/*
 * Defines the blend-shape weight record from its header's property list.
 */
#include "template/model/zuf_blend_shape_item.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFBlendShapeItem, ZUFSerializable, ZUF_BLEND_SHAPE_ITEM_PROPERTIES)
