/*
 * Defines ZUFPrimitiveConfigV2 from its two resource keys.
 */
#include "template/model/zuf_primitive_config_v2.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFPrimitiveConfigV2, ZUFSerializable, ZUF_PRIMITIVE_CONFIG_V2_PROPERTIES)
