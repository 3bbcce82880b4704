#ifndef TEMPLATE_FACADE_NIMBO_VIDEO_OUTPUT_H_
#define TEMPLATE_FACADE_NIMBO_VIDEO_OUTPUT_H_

// Pulls the video frames an engine renders.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboVideoOutput : public NSObject {
public:
    void readSampleAtTime(CMTime time);
};

#endif  // TEMPLATE_FACADE_NIMBO_VIDEO_OUTPUT_H_
