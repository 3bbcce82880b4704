/*
 * Declares a component that selects a voice effect by two separate integers.
 */
#ifndef TEMPLATE_MODEL_ZUF_VOICE_CHANGE_H_
#define TEMPLATE_MODEL_ZUF_VOICE_CHANGE_H_

// Voice change kind and environment; -1 for none.

#include <cstdint>

#include "template/model/zuf_component.h"

// Since -1 means none, 0 counts as a real choice, not as unset.
#define ZUF_VOICE_CHANGE_PROPERTIES(P)        \
    P(std::int64_t, voiceKind, VoiceKind, -1) \
    P(std::int64_t, environment, Environment, -1)

class ZUFVoiceChange : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_VOICE_CHANGE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_VOICE_CHANGE_H_
