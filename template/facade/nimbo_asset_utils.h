#ifndef TEMPLATE_FACADE_NIMBO_ASSET_UTILS_H_
#define TEMPLATE_FACADE_NIMBO_ASSET_UTILS_H_

// Helpers on assets.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <memory>

#include "platform/foundation/ns_object.h"

class NimboAssetUtils : public NSObject {
public:
    static std::shared_ptr<NSObject> getAssetJsonString(const std::shared_ptr<NSObject>& asset);
};

#endif  // TEMPLATE_FACADE_NIMBO_ASSET_UTILS_H_
