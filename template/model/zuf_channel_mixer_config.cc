/*
 * Defines ZUFChannelMixerConfig as a record from its three-row property list.
 */
#include "template/model/zuf_channel_mixer_config.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFChannelMixerConfig, ZUFSerializable, ZUF_CHANNEL_MIXER_CONFIG_PROPERTIES)
