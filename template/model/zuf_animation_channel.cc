/*
 * Uses the record macro because a channel derives from ZUFSerializable, not ZUFComponent.
 */
#include "template/model/zuf_animation_channel.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFAnimationChannel, ZUFSerializable, ZUF_ANIMATION_CHANNEL_PROPERTIES)
