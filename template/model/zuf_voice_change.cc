/*
 * Defines ZUFVoiceChange's members from its two integer entries, over ZUFComponent.
 */
#include "template/model/zuf_voice_change.h"

ZUF_COMPONENT_DEFINE(ZUFVoiceChange, ZUFComponent, ZUF_VOICE_CHANGE_PROPERTIES)
