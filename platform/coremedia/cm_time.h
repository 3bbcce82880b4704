#ifndef PLATFORM_COREMEDIA_CM_TIME_H_
#define PLATFORM_COREMEDIA_CM_TIME_H_

// Stand-in for the platform's media time records: a rational time
// value / timescale seconds with flags and an epoch, and a range of two.
// Plain values without arithmetic. A record left all zero has no valid flag,
// so it is an invalid time.

#include <cstdint>

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;
typedef uint32_t CMTimeFlags;

enum : CMTimeFlags {
    kCMTimeFlags_Valid = 1u << 0,
};

struct CMTime {
    CMTimeValue value = 0;
    CMTimeScale timescale = 0;
    CMTimeFlags flags = 0;
    CMTimeEpoch epoch = 0;
};

// Start and duration.
struct CMTimeRange {
    CMTime start;
    CMTime duration;
};

// The valid time 0/1 of epoch 0.
constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};

// True when the valid flag is set.
constexpr bool CMTimeIsValid(const CMTime& time) {
    return (time.flags & kCMTimeFlags_Valid) != 0;
}

#endif  // PLATFORM_COREMEDIA_CM_TIME_H_
