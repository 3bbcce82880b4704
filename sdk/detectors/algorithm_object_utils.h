#ifndef SDK_DETECTORS_ALGORITHM_OBJECT_UTILS_H_
#define SDK_DETECTORS_ALGORITHM_OBJECT_UTILS_H_

#include <sys/time.h>

#include <cstdio>
#include <map>
#include <string>

#include "sdk/foundation/ai_interface.h"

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

// A new T on device set up from root_dir ("root-path"), or null after
// "<tag> model setup failed <code>" on standard error.
template <typename T>
T* CreateSetUpAlgorithmObject(const std::string& root_dir, const std::string& device, const char* tag) {
    SDKDeviceConfig device_config;
    device_config.device_name = device;
    SDKModelConfig model_config;
    model_config.map["root-path"] = root_dir;
    T* object = new T(&device_config);
    const int code = object->SetupWithModel(model_config);
    if (code != 0) {
        std::fprintf(stderr, "%s model setup failed %i\n", tag, code);
        delete object;
        return nullptr;
    }
    return object;
}

}  // namespace vqailib

#endif  // SDK_DETECTORS_ALGORITHM_OBJECT_UTILS_H_
