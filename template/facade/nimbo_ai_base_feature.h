#ifndef TEMPLATE_FACADE_NIMBO_AI_BASE_FEATURE_H_
#define TEMPLATE_FACADE_NIMBO_AI_BASE_FEATURE_H_

// One detected object of an AI payload; base of the face and 3D
// morphable-model features.

#include <memory>

#include "platform/foundation/ns_object.h"

class NimboAIBaseFeature : public NSObject {
public:
    // A plain record; the raw back-end record is neither read nor kept.
    static std::shared_ptr<NimboAIBaseFeature> initWithRawInfo(const void* rawInfo);
    // No AI back end is attached to this library: null.
    const void* convertToRawInfo() const;
};

#endif  // TEMPLATE_FACADE_NIMBO_AI_BASE_FEATURE_H_
