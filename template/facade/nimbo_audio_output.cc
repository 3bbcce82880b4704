/*
 * Ignores seeks and answers each sample request with null.
 */
#include "template/facade/nimbo_audio_output.h"

void NimboAudioOutput::seekTo(CMTime /*time*/) {}

std::shared_ptr<NSObject> NimboAudioOutput::copyNextSample() {
    return nullptr;
}
