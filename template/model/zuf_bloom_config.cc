/*
 * Defines the bloom record from its header's list, over ZUFSerializable.
 */
#include "template/model/zuf_bloom_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFBloomConfig, ZUFSerializable, ZUF_BLOOM_CONFIG_PROPERTIES)
