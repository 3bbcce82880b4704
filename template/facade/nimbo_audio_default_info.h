/*
 * Carries a template's default music settings as independent values that the setters store
 * unchecked. The scalar fields start at zero and the ID string starts empty, so a reader can't
 * tell an unset number from one set to 0.
 */
#ifndef TEMPLATE_FACADE_NIMBO_AUDIO_DEFAULT_INFO_H_
#define TEMPLATE_FACADE_NIMBO_AUDIO_DEFAULT_INFO_H_

// The default music of a template.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "template/facade/nimbo_facade_types.h"

class NimboAudioDefaultInfo : public NSObject {
public:
    const NimboArray& vexInternalMusicIDs() const { return vexInternalMusicIDs_; }
    void setVexInternalMusicIDs(NimboArray vexInternalMusicIDs) {
        vexInternalMusicIDs_ = std::move(vexInternalMusicIDs);
    }
    // Start and duration are bare 64-bit integers, not CMTime, so they carry no timescale and no
    // validity flag.
    int64_t startTime() const { return startTime_; }
    void setStartTime(int64_t startTime) { startTime_ = startTime; }
    int64_t duration() const { return duration_; }
    void setDuration(int64_t duration) { duration_ = duration; }
    float defaultVolume() const { return defaultVolume_; }
    void setDefaultVolume(float defaultVolume) { defaultVolume_ = defaultVolume; }
    float defaultSpeed() const { return defaultSpeed_; }
    void setDefaultSpeed(float defaultSpeed) { defaultSpeed_ = defaultSpeed; }
    const std::string& defaultMusicID() const { return defaultMusicID_; }
    void setDefaultMusicID(std::string defaultMusicID) { defaultMusicID_ = std::move(defaultMusicID); }

private:
    NimboArray vexInternalMusicIDs_;
    int64_t startTime_ = 0;
    int64_t duration_ = 0;
    // Starts at 0, whereas NimboAudioAsset starts at 1.0; copying this value into an asset before
    // it is set replaces full volume with 0.
    float defaultVolume_ = 0.0f;
    float defaultSpeed_ = 0.0f;
    std::string defaultMusicID_;
};

#endif  // TEMPLATE_FACADE_NIMBO_AUDIO_DEFAULT_INFO_H_
