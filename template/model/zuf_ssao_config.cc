/*
 * Defines the ZUFSSAOConfig record from its header's property table.
 */
#include "template/model/zuf_ssao_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFSSAOConfig, ZUFSerializable, ZUF_SSAO_CONFIG_PROPERTIES)
