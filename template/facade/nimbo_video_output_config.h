/*
 * Holds two output settings as plain numbers, stored without a range check, so negative values are
 * kept as well.
 */
#ifndef TEMPLATE_FACADE_NIMBO_VIDEO_OUTPUT_CONFIG_H_
#define TEMPLATE_FACADE_NIMBO_VIDEO_OUTPUT_CONFIG_H_

// Video output settings of an engine.

#include <cstdint>

#include "platform/foundation/ns_object.h"

class NimboVideoOutputConfig : public NSObject {
public:
    float frameRate() const { return frameRate_; }
    void setFrameRate(float frameRate) { frameRate_ = frameRate; }
    int32_t seekTolerance() const { return seekTolerance_; }
    void setSeekTolerance(int32_t seekTolerance) { seekTolerance_ = seekTolerance; }

private:
    // Zero until set: test it before computing a frame duration as 1 / frameRate.
    float frameRate_ = 0.0f;
    int32_t seekTolerance_ = 0;
};

#endif  // TEMPLATE_FACADE_NIMBO_VIDEO_OUTPUT_CONFIG_H_
