/*
 * Groups three independent 32-bit settings that the setters store without a check. All start at 0,
 * so code that divides by the sample rate, as in 1024 samples / 44100 per second, must rule out 0
 * first.
 */
#ifndef TEMPLATE_FACADE_NIMBO_AUDIO_OUTPUT_CONFIG_H_
#define TEMPLATE_FACADE_NIMBO_AUDIO_OUTPUT_CONFIG_H_

// Audio output settings of an engine.

#include <cstdint>

#include "platform/foundation/ns_object.h"

class NimboAudioOutputConfig : public NSObject {
public:
    int32_t sampleRate() const { return sampleRate_; }
    void setSampleRate(int32_t sampleRate) { sampleRate_ = sampleRate; }
    int32_t sampleCount() const { return sampleCount_; }
    void setSampleCount(int32_t sampleCount) { sampleCount_ = sampleCount; }
    int32_t channels() const { return channels_; }
    void setChannels(int32_t channels) { channels_ = channels; }

private:
    int32_t sampleRate_ = 0;
    int32_t sampleCount_ = 0;
    int32_t channels_ = 0;
};

#endif  // TEMPLATE_FACADE_NIMBO_AUDIO_OUTPUT_CONFIG_H_
