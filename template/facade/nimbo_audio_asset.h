/*
 * Holds the settings of one piece of music as plain values behind getters and setters. Setters
 * store what they get without a range check and without touching another field, so they can be
 * called in any order. Strings and events are taken by value and moved in, and their getters
 * return references into the object, which must outlive them.
 */
#ifndef TEMPLATE_FACADE_NIMBO_AUDIO_ASSET_H_
#define TEMPLATE_FACADE_NIMBO_AUDIO_ASSET_H_

// A piece of music to put into a slot; full volume until set.

#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboAudioAsset : public NSObject {
public:
    const std::string& musicID() const { return musicID_; }
    void setMusicID(std::string musicID) { musicID_ = std::move(musicID); }
    CMTime fadeInDuration() const { return fadeInDuration_; }
    void setFadeInDuration(CMTime fadeInDuration) { fadeInDuration_ = fadeInDuration; }
    CMTime fadeOutDuration() const { return fadeOutDuration_; }
    void setFadeOutDuration(CMTime fadeOutDuration) { fadeOutDuration_ = fadeOutDuration; }
    float volume() const { return volume_; }
    void setVolume(float volume) { volume_ = volume; }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    CMTime startOffset() const { return startOffset_; }
    void setStartOffset(CMTime startOffset) { startOffset_ = startOffset; }
    CMTime duration() const { return duration_; }
    void setDuration(CMTime duration) { duration_ = duration; }
    // Null (nil) until set.
    const nlohmann::json& events() const { return events_; }
    // An rvalue argument is moved all the way into the field, while an lvalue is copied once and
    // the caller's JSON stays intact.
    void setEvents(nlohmann::json events) { events_ = std::move(events); }
    int64_t loopCount() const { return loopCount_; }
    void setLoopCount(int64_t loopCount) { loopCount_ = loopCount; }

private:
    std::string musicID_;
    // kCMTimeZero is a valid time of zero length, unlike a default-constructed CMTime, which is
    // invalid.
    CMTime fadeInDuration_ = kCMTimeZero;
    CMTime fadeOutDuration_ = kCMTimeZero;
    float volume_ = 1.0f;
    std::string path_;
    CMTime startOffset_ = kCMTimeZero;
    CMTime duration_ = kCMTimeZero;
    nlohmann::json events_;
    int64_t loopCount_ = 0;
};

#endif  // TEMPLATE_FACADE_NIMBO_AUDIO_ASSET_H_
