#ifndef SDK_FOUNDATION_REPORTER_MUTEX_H_
#define SDK_FOUNDATION_REPORTER_MUTEX_H_

#include <mutex>

namespace vqailib {

// The one lock of telemetry: guards the common parameters and the first
// look-ups of the host's report class and object. Never held while host code
// runs.
std::mutex& ReporterMutex();

}  // namespace vqailib

#endif  // SDK_FOUNDATION_REPORTER_MUTEX_H_
