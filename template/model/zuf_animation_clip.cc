/*
 * Defines the clip as a record built directly on ZUFSerializable.
 */
#include "template/model/zuf_animation_clip.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFAnimationClip, ZUFSerializable, ZUF_ANIMATION_CLIP_PROPERTIES)
