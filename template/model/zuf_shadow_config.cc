/*
 * Defines ZUFShadowConfig as a record directly under ZUFSerializable.
 */
#include "template/model/zuf_shadow_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFShadowConfig, ZUFSerializable, ZUF_SHADOW_CONFIG_PROPERTIES)
