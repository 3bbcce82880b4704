#ifndef TEMPLATE_FACADE_NIMBO_LOG_UTILS_H_
#define TEMPLATE_FACADE_NIMBO_LOG_UTILS_H_

// Logging switches of the engine.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>

#include "platform/foundation/ns_object.h"

class NimboLogUtils : public NSObject {
public:
    static void initLogger(const std::shared_ptr<NSObject>& logger);
    static void setMinPriority(uint64_t priority);
};

#endif  // TEMPLATE_FACADE_NIMBO_LOG_UTILS_H_
