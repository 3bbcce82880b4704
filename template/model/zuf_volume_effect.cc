/*
 * Defines the ZUFVolumeEffect record from its offsets, duration and volume entries.
 */
#include "template/model/zuf_volume_effect.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFVolumeEffect, ZUFSerializable, ZUF_VOLUME_EFFECT_PROPERTIES)
