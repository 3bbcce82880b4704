#ifndef TEMPLATE_FACADE_NIMBO_AUDIO_FRAME_H_
#define TEMPLATE_FACADE_NIMBO_AUDIO_FRAME_H_

// A block of audio samples and its presentation time.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboAudioFrame : public NSObject {
public:
    // All zero (an invalid time) until set.
    CMTime pts() const { return pts_; }
    void setPts(CMTime pts) { pts_ = pts; }
    CMTime duration() const { return duration_; }
    void setDuration(CMTime duration) { duration_ = duration; }
    const std::vector<uint8_t>& data() const { return data_; }
    void setData(std::vector<uint8_t> data) { data_ = std::move(data); }

private:
    CMTime pts_;
    CMTime duration_ = kCMTimeZero;
    std::vector<uint8_t> data_;
};

#endif  // TEMPLATE_FACADE_NIMBO_AUDIO_FRAME_H_
