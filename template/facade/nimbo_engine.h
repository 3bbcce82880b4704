#ifndef TEMPLATE_FACADE_NIMBO_ENGINE_H_
#define TEMPLATE_FACADE_NIMBO_ENGINE_H_

// Entry of the rendering engine: made from the output and renderer
// configurations, it renders the assets set on it into a surface.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

class NimboEngine : public NSObject {
public:
    // Class methods.
    // The engine for the configurations; null here, so callers must test it.
    static std::shared_ptr<NSObject> Make(const std::shared_ptr<NSObject>& videoOutputConfig,
                                          const std::shared_ptr<NSObject>& audioOutputConfig,
                                          const std::shared_ptr<NSObject>& rendererConfig);
    static std::string Version();
    static int32_t ComponentLevel();
    static bool isDeviceAbilitySupported(const std::shared_ptr<NSObject>& ability);

    // Rendering.
    bool setSurface(const std::shared_ptr<NSObject>& surface);
    std::shared_ptr<NSObject> setAssetForMovie(const std::shared_ptr<NSObject>& asset);
    std::shared_ptr<NSObject> setAssetForCamera(const std::shared_ptr<NSObject>& asset);
    void setConfig(const std::shared_ptr<NSObject>& config);
    std::shared_ptr<NSObject> audioOutput() const;
    std::shared_ptr<NSObject> videoOutput() const;
    std::shared_ptr<NSObject> performanceData() const;
    void setDefaultBeautyVersion(const std::shared_ptr<NSObject>& version);
    std::shared_ptr<NSObject> getNimboErrors() const;
};

#endif  // TEMPLATE_FACADE_NIMBO_ENGINE_H_
