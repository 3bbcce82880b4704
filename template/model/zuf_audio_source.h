/*
 * Holds the playback settings of one audio source, together with a list of volume effect objects.
 */
#ifndef TEMPLATE_MODEL_ZUF_AUDIO_SOURCE_H_
#define TEMPLATE_MODEL_ZUF_AUDIO_SOURCE_H_

// An audio source with volume, speed, volume effects and source type.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_volume_effect.h"

// Volume and speed start at 1, not 0. The effects are held by shared pointer, so a copied list
// still points to the same effect objects.
#define ZUF_AUDIO_SOURCE_PROPERTIES(P)                                                 \
    P(float, volume, Volume, 1.0f)                                                     \
    P(float, speed, Speed, 1.0f)                                                       \
    P(std::vector<std::shared_ptr<ZUFVolumeEffect>>, volumeEffects, VolumeEffects, {}) \
    P(std::int64_t, audioSourceType, AudioSourceType, 1)                               \
    P(std::string, src, Src, "")

class ZUFAudioSource : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_AUDIO_SOURCE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_AUDIO_SOURCE_H_
