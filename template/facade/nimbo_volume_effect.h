/*
 * Describes a volume change by offsets, a duration, two volumes and an interpolation type. It only
 * stores these values and computes no volume itself.
 */
#ifndef TEMPLATE_FACADE_NIMBO_VOLUME_EFFECT_H_
#define TEMPLATE_FACADE_NIMBO_VOLUME_EFFECT_H_

// A volume ramp inside a clip; starts flat at full volume.

#include <cstdint>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboVolumeEffect : public NSObject {
public:
    CMTime startOffset() const { return startOffset_; }
    void setStartOffset(CMTime startOffset) { startOffset_ = startOffset; }
    CMTime endOffset() const { return endOffset_; }
    void setEndOffset(CMTime endOffset) { endOffset_ = endOffset; }
    CMTime duration() const { return duration_; }
    void setDuration(CMTime duration) { duration_ = duration; }
    float startVolume() const { return startVolume_; }
    void setStartVolume(float startVolume) { startVolume_ = startVolume; }
    float endVolume() const { return endVolume_; }
    void setEndVolume(float endVolume) { endVolume_ = endVolume; }
    uint64_t interpolationType() const { return interpolationType_; }
    void setInterpolationType(uint64_t interpolationType) { interpolationType_ = interpolationType; }

private:
    // kCMTimeZero is a valid time of 0, unlike an all-zero CMTime, which counts as invalid, so
    // arithmetic on these works before any set.
    CMTime startOffset_ = kCMTimeZero;
    CMTime endOffset_ = kCMTimeZero;
    // Stored, not derived: offsets of 2 s and 5 s leave the duration at 0 until setDuration() is
    // given 3 s.
    CMTime duration_ = kCMTimeZero;
    // Equal to endVolume_ at first, hence no change in level. Values are not clamped: 1.5 stays
    // 1.5.
    float startVolume_ = 1.0f;
    float endVolume_ = 1.0f;
    uint64_t interpolationType_ = 0;
};

#endif  // TEMPLATE_FACADE_NIMBO_VOLUME_EFFECT_H_
