#ifndef TEMPLATE_FACADE_NIMBO_CONFIG_UNTIL_H_
#define TEMPLATE_FACADE_NIMBO_CONFIG_UNTIL_H_

// Holds the watermark listeners of the engine.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <memory>
#include <utility>

#include "platform/foundation/ns_object.h"

class NimboConfigUntil : public NSObject {
public:
    // The listeners' map table; null (nil) until set.
    const std::shared_ptr<NSObject>& watermarkerListeners() const { return watermarkerListeners_; }
    void setWatermarkerListeners(std::shared_ptr<NSObject> listeners) { watermarkerListeners_ = std::move(listeners); }

    // Shared instance: null here, so callers must test it.
    static std::shared_ptr<NSObject> sharedInstance();

private:
    std::shared_ptr<NSObject> watermarkerListeners_;
};

#endif  // TEMPLATE_FACADE_NIMBO_CONFIG_UNTIL_H_
