/*
 * Defines ZUFPrimitiveConfig as a record based on ZUFSerializable.
 */
#include "template/model/zuf_primitive_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFPrimitiveConfig, ZUFSerializable, ZUF_PRIMITIVE_CONFIG_PROPERTIES)
