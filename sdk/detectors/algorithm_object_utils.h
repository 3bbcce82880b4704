#ifndef SDK_DETECTORS_ALGORITHM_OBJECT_UTILS_H_
#define SDK_DETECTORS_ALGORITHM_OBJECT_UTILS_H_

#include <sys/time.h>

#include <map>
#include <string>

// Small helpers every string-keyed algorithm object of this folder shares.
namespace vqailib {

// Wall clock now, the start of a timed step.
inline timeval WallClockStart() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}

// Wall-clock milliseconds since start (seconds x 1000 + microseconds / 1000).
inline float MillisecondsSince(const timeval& start) {
    const timeval now = WallClockStart();
    return static_cast<float>((now.tv_sec - start.tv_sec) * 1000.0 + (now.tv_usec - start.tv_usec) / 1000.0);
}

// The pointer stored under key, null when the key is absent.
template <typename T>
T* ForwardValue(const std::map<std::string, void*>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : static_cast<T*>(found->second);
}

}  // namespace vqailib

#endif  // SDK_DETECTORS_ALGORITHM_OBJECT_UTILS_H_
