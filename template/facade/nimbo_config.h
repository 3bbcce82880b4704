#ifndef TEMPLATE_FACADE_NIMBO_CONFIG_H_
#define TEMPLATE_FACADE_NIMBO_CONFIG_H_

// Run-time configuration of an engine: render size, AI models and agents,
// listeners, fonts, caches and switches.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/cg_geometry.h"
#include "template/facade/nimbo_facade_types.h"

class NimboConfig : public NSObject {
public:
    // Class methods.
    static void RegisterFontWithAsset(const std::shared_ptr<NSObject>& asset,
                                      const std::shared_ptr<NSObject>& fontPath);
    static void cleanFileCacheFromRoot(const std::shared_ptr<NSObject>& root);
    // NimboDeviceLevelNameHigh ("high") for every agent name, the empty one
    // included.
    static std::string getResourceBundleLevelNameByAgentName(const std::string& agentName);
    static std::shared_ptr<NSObject> getAgentBundleInfoByAgent(const std::shared_ptr<NSObject>& agent);

    // Implementation and configuration data.
    void setImpl(const std::shared_ptr<NSObject>& impl);
    std::shared_ptr<NSObject> impl() const;
    std::shared_ptr<NSObject> getConfigData() const;
    void setConfigData(const std::shared_ptr<NSObject>& configData);

    // Rendering.
    void setRenderSize(CGSize renderSize);
    void setHorizontalFov(float horizontalFov);
    void setExternalRenderCallback(const NimboBlock& callback);

    // Watermarks and fonts.
    void setOnClickWatermarkListener(const std::shared_ptr<NSObject>& listener);
    void setWatermarkDataListener(const std::shared_ptr<NSObject>& listener, const std::shared_ptr<NSObject>& key);
    void registerFont(const std::shared_ptr<NSObject>& font, const std::shared_ptr<NSObject>& fontStyle,
                      const std::shared_ptr<NSObject>& fontPath);

    // Face data and life cycle.
    std::shared_ptr<NSObject> getFaceData() const;
    void setExternalFaceData(const std::shared_ptr<NSObject>& faceData);
    void onPause();
    void onResume();

    // AI models and agents.
    void setNimboAIModelWithPath(const std::shared_ptr<NSObject>& path, const std::shared_ptr<NSObject>& modelLevel,
                                 const std::shared_ptr<NSObject>& agent);
    void setNimboAIModelWithPath(const std::shared_ptr<NSObject>& path,
                                 const std::shared_ptr<NSObject>& agentBundleInfo);
    void setSyncInitFlag(bool syncInit, const std::shared_ptr<NSObject>& agent);
    void setDetectShorterEdgeLength(int32_t length, const std::shared_ptr<NSObject>& agent);
    void setSyncMode(bool syncMode);
    std::shared_ptr<NSObject> getAIData() const;
    void replaceAIData(const std::shared_ptr<NSObject>& aiData);
    std::shared_ptr<NSObject> performanceData() const;
    void setDefaultBeautyVersion(const std::shared_ptr<NSObject>& version);

    // Switches.
    void setBGMusicHidden(bool hidden);
    bool getDisableRendererFlag() const;
    void setAbnormalFrameDetectFrequency(int32_t frequency);
    void setDisableRendererFlag(bool disable);
    void clearAICachedData();

    // Listeners.
    void setTipsStatusListener(const std::shared_ptr<NSObject>& listener);
    void setAIDataListener(const std::shared_ptr<NSObject>& listener);
    void setLoadAssetListener(const std::shared_ptr<NSObject>& listener);

    // Caches.
    void freeCache();
    void CleanFileCacheForKey(const std::shared_ptr<NSObject>& key);
    void setPreInitAgents(const std::shared_ptr<NSObject>& agents);
};

#endif  // TEMPLATE_FACADE_NIMBO_CONFIG_H_
