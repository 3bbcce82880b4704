/*
 * Defines the ZUFVignetteConfig record from its five entries, over ZUFSerializable.
 */
#include "template/model/zuf_vignette_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFVignetteConfig, ZUFSerializable, ZUF_VIGNETTE_CONFIG_PROPERTIES)
