/*
 * Describes a music slot through a key and the same kinds of audio settings as NimboAudioAsset,
 * without the events. The two classes share no base beyond NSObject, so moving settings from one
 * to the other means copying field by field. Setters store values unchecked and independently of
 * one another.
 */
#ifndef TEMPLATE_FACADE_NIMBO_AUDIO_PLACE_HOLDER_H_
#define TEMPLATE_FACADE_NIMBO_AUDIO_PLACE_HOLDER_H_

// A slot of a template that takes a piece of music; full volume until set.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboAudioPlaceHolder : public NSObject {
public:
    // The string getters return references to the fields; a later set call changes what such a
    // reference shows, so copy the string to keep the old value.
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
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
    int64_t loopCount() const { return loopCount_; }
    void setLoopCount(int64_t loopCount) { loopCount_ = loopCount; }

private:
    std::string key_;
    std::string musicID_;
    // The times start as valid zero times, so a validity test does not reveal whether they were
    // set.
    CMTime fadeInDuration_ = kCMTimeZero;
    CMTime fadeOutDuration_ = kCMTimeZero;
    float volume_ = 1.0f;
    std::string path_;
    CMTime startOffset_ = kCMTimeZero;
    CMTime duration_ = kCMTimeZero;
    int64_t loopCount_ = 0;
};

#endif  // TEMPLATE_FACADE_NIMBO_AUDIO_PLACE_HOLDER_H_
