#ifndef TEMPLATE_FACADE_NIMBO_AUDIO_OUTPUT_H_
#define TEMPLATE_FACADE_NIMBO_AUDIO_OUTPUT_H_

// Pulls the audio an engine renders.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <memory>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboAudioOutput : public NSObject {
public:
    void seekTo(CMTime time);
    std::shared_ptr<NSObject> copyNextSample();
};

#endif  // TEMPLATE_FACADE_NIMBO_AUDIO_OUTPUT_H_
