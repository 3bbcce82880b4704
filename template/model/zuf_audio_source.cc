/*
 * Defines the audio source component; ZUFComponent is its base.
 */
#include "template/model/zuf_audio_source.h"

ZUF_COMPONENT_DEFINE(ZUFAudioSource, ZUFComponent, ZUF_AUDIO_SOURCE_PROPERTIES)
