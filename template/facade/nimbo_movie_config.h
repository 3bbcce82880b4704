/*
 * Keeps a template's limits as independent values that other code must apply. The setters neither
 * order a minimum against its maximum nor clamp anything, so a pair can be changed in either order
 * and may be briefly inconsistent between the two calls.
 */
#ifndef TEMPLATE_FACADE_NIMBO_MOVIE_CONFIG_H_
#define TEMPLATE_FACADE_NIMBO_MOVIE_CONFIG_H_

// Limits a template sets for making a movie: image durations, clip counts,
// the least video length, the preferred cover time and the volume of the
// original sound (0 until set).

#include <cstdint>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboMovieConfig : public NSObject {
public:
    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    CMTime minImageDuration() const { return minImageDuration_; }
    void setMinImageDuration(CMTime minImageDuration) { minImageDuration_ = minImageDuration; }
    CMTime maxImageDuration() const { return maxImageDuration_; }
    void setMaxImageDuration(CMTime maxImageDuration) { maxImageDuration_ = maxImageDuration; }
    int32_t minClipAssetCount() const { return minClipAssetCount_; }
    void setMinClipAssetCount(int32_t minClipAssetCount) { minClipAssetCount_ = minClipAssetCount; }
    int32_t maxClipAssetCount() const { return maxClipAssetCount_; }
    // A maximum below the current minimum is accepted: with a minimum of 3, passing 2 stores 2 and
    // leaves the 3 in place.
    void setMaxClipAssetCount(int32_t maxClipAssetCount) { maxClipAssetCount_ = maxClipAssetCount; }
    CMTime minVideoDuration() const { return minVideoDuration_; }
    void setMinVideoDuration(CMTime minVideoDuration) { minVideoDuration_ = minVideoDuration; }
    CMTime preferredCoverTime() const { return preferredCoverTime_; }
    void setPreferredCoverTime(CMTime preferredCoverTime) { preferredCoverTime_ = preferredCoverTime; }
    double originVolume() const { return originVolume_; }
    void setOriginVolume(double originVolume) { originVolume_ = originVolume; }

private:
    int64_t type_ = 0;
    CMTime minImageDuration_ = kCMTimeZero;
    // Zero is also the unset state, so a reader that takes it literally would allow no image a
    // positive duration.
    CMTime maxImageDuration_ = kCMTimeZero;
    int32_t minClipAssetCount_ = 0;
    int32_t maxClipAssetCount_ = 0;
    CMTime minVideoDuration_ = kCMTimeZero;
    CMTime preferredCoverTime_ = kCMTimeZero;
    // Starts at 0, not at full volume, so code that wants the original sound heard must set it.
    double originVolume_ = 0.0;
};

#endif  // TEMPLATE_FACADE_NIMBO_MOVIE_CONFIG_H_
