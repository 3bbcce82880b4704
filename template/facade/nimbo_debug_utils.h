#ifndef TEMPLATE_FACADE_NIMBO_DEBUG_UTILS_H_
#define TEMPLATE_FACADE_NIMBO_DEBUG_UTILS_H_

// Image-debugging switches of the engine.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <memory>

#include "platform/foundation/ns_object.h"

class NimboDebugUtils : public NSObject {
public:
    void SetImageDebugInfo(bool enable, const std::shared_ptr<NSObject>& resultDir, bool fileNameIncludeTimestamp,
                           bool debugAllImage, bool debugParam, bool debugTree);
};

#endif  // TEMPLATE_FACADE_NIMBO_DEBUG_UTILS_H_
