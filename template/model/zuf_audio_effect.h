/*
 * Holds the name of an audio effect preset as a component.
 */
#ifndef TEMPLATE_MODEL_ZUF_AUDIO_EFFECT_H_
#define TEMPLATE_MODEL_ZUF_AUDIO_EFFECT_H_

// An audio effect preset.

#include <string>

#include "template/model/zuf_component.h"

// The preset is text and starts empty.
#define ZUF_AUDIO_EFFECT_PROPERTIES(P) P(std::string, preset, Preset, "")

class ZUFAudioEffect : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_AUDIO_EFFECT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_AUDIO_EFFECT_H_
