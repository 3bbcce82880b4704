/*
 * Defines the layer-scaling record's members; records get no type string.
 */
#include "template/model/zuf_layer_scale_mode.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFLayerScaleMode, ZUFSerializable, ZUF_LAYER_SCALE_MODE_PROPERTIES)
