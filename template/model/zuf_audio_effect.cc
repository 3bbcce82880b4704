/*
 * Defines the audio effect component from its header's one-entry list.
 */
#include "template/model/zuf_audio_effect.h"

ZUF_COMPONENT_DEFINE(ZUFAudioEffect, ZUFComponent, ZUF_AUDIO_EFFECT_PROPERTIES)
