/*
 * Implements the configuration interface without keeping any state: setters discard their
 * arguments, and getters return constants. A value passed to a setter can't be read back, and
 * listeners and callbacks are neither retained nor called. The one answer that is not empty is the
 * device level name. NimboCameraConfig inherits these methods.
 */
#include "template/facade/nimbo_config.h"

#include "template/facade/nimbo_device_level_name.h"

void NimboConfig::RegisterFontWithAsset(const std::shared_ptr<NSObject>& /*asset*/,
                                        const std::shared_ptr<NSObject>& /*fontPath*/) {}

void NimboConfig::cleanFileCacheFromRoot(const std::shared_ptr<NSObject>& /*root*/) {}

// The agent name is not looked at, so an unknown name gets the same level as a known one and there
// is no failure result to handle.
std::string NimboConfig::getResourceBundleLevelNameByAgentName(const std::string& /*agentName*/) {
    return NimboDeviceLevelNameHigh;
}

// Callers must test for null before using the bundle info, and also before passing it on to the
// two-argument setNimboAIModelWithPath.
std::shared_ptr<NSObject> NimboConfig::getAgentBundleInfoByAgent(const std::shared_ptr<NSObject>& /*agent*/) {
    return nullptr;
}

void NimboConfig::setImpl(const std::shared_ptr<NSObject>& /*impl*/) {}

// Null even right after setImpl with a live object, because that object is not kept.
std::shared_ptr<NSObject> NimboConfig::impl() const {
    return nullptr;
}

// Does not reflect an earlier setConfigData; callers need their own copy of data they want back.
std::shared_ptr<NSObject> NimboConfig::getConfigData() const {
    return nullptr;
}

void NimboConfig::setConfigData(const std::shared_ptr<NSObject>& /*configData*/) {}

void NimboConfig::setRenderSize(CGSize /*renderSize*/) {}

void NimboConfig::setHorizontalFov(float /*horizontalFov*/) {}

// The block is not stored, so whatever it captures is not kept alive by this object.
void NimboConfig::setExternalRenderCallback(const NimboBlock& /*callback*/) {}

void NimboConfig::setOnClickWatermarkListener(const std::shared_ptr<NSObject>& /*listener*/) {}

void NimboConfig::setWatermarkDataListener(const std::shared_ptr<NSObject>& /*listener*/,
                                           const std::shared_ptr<NSObject>& /*key*/) {}

void NimboConfig::registerFont(const std::shared_ptr<NSObject>& /*font*/,
                               const std::shared_ptr<NSObject>& /*fontStyle*/,
                               const std::shared_ptr<NSObject>& /*fontPath*/) {}

std::shared_ptr<NSObject> NimboConfig::getFaceData() const {
    return nullptr;
}

void NimboConfig::setExternalFaceData(const std::shared_ptr<NSObject>& /*faceData*/) {}

void NimboConfig::onPause() {}

void NimboConfig::onResume() {}

// The two overloads differ in argument count: three arguments name a model level and an agent, two
// pass the agent's bundle info instead.
void NimboConfig::setNimboAIModelWithPath(const std::shared_ptr<NSObject>& /*path*/,
                                          const std::shared_ptr<NSObject>& /*modelLevel*/,
                                          const std::shared_ptr<NSObject>& /*agent*/) {}

void NimboConfig::setNimboAIModelWithPath(const std::shared_ptr<NSObject>& /*path*/,
                                          const std::shared_ptr<NSObject>& /*agentBundleInfo*/) {}

void NimboConfig::setSyncInitFlag(bool /*syncInit*/, const std::shared_ptr<NSObject>& /*agent*/) {}

void NimboConfig::setDetectShorterEdgeLength(int32_t /*length*/, const std::shared_ptr<NSObject>& /*agent*/) {}

void NimboConfig::setSyncMode(bool /*syncMode*/) {}

// Stays null after replaceAIData, so a read, modify and replace sequence must handle a null first
// read.
std::shared_ptr<NSObject> NimboConfig::getAIData() const {
    return nullptr;
}

void NimboConfig::replaceAIData(const std::shared_ptr<NSObject>& /*aiData*/) {}

std::shared_ptr<NSObject> NimboConfig::performanceData() const {
    return nullptr;
}

void NimboConfig::setDefaultBeautyVersion(const std::shared_ptr<NSObject>& /*version*/) {}

void NimboConfig::setBGMusicHidden(bool /*hidden*/) {}

// False even after setDisableRendererFlag(true), so code that needs the chosen setting must
// remember it itself.
bool NimboConfig::getDisableRendererFlag() const {
    return false;
}

void NimboConfig::setAbnormalFrameDetectFrequency(int32_t /*frequency*/) {}

void NimboConfig::setDisableRendererFlag(bool /*disable*/) {}

void NimboConfig::clearAICachedData() {}

void NimboConfig::setTipsStatusListener(const std::shared_ptr<NSObject>& /*listener*/) {}

void NimboConfig::setAIDataListener(const std::shared_ptr<NSObject>& /*listener*/) {}

void NimboConfig::setLoadAssetListener(const std::shared_ptr<NSObject>& /*listener*/) {}

// There is no cache in this object, so calling it repeatedly or before any other method is
// harmless.
void NimboConfig::freeCache() {}

void NimboConfig::CleanFileCacheForKey(const std::shared_ptr<NSObject>& /*key*/) {}

void NimboConfig::setPreInitAgents(const std::shared_ptr<NSObject>& /*agents*/) {}
