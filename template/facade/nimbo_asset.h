#ifndef TEMPLATE_FACADE_NIMBO_ASSET_H_
#define TEMPLATE_FACADE_NIMBO_ASSET_H_

// A loaded effect template: what it needs from the AI side, what it has and
// how it is to be rendered.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

class NimboAsset : public NSObject {
public:
    // Loading.
    // The asset at path; null here, so callers must test it. *errorCode is
    // left as it was (errorCode may be null).
    static std::shared_ptr<NSObject> Load(const std::shared_ptr<NSObject>& path, int32_t randomSeed,
                                          int32_t* errorCode);

    // Features. Each getter asks needRenderAbility() with its feature key, so a
    // subclass that answers for the engine answers them too.
    bool needGravityInfo() const;
    bool needVoiceDecibel() const;
    bool isWatermarkMaterial() const;
    bool isEditableWatermarkMaterial() const;
    bool stickerNeedTouchTriggerEvent() const;
    bool stickerNeedPaintTriggerEvent() const;
    bool stickerNeedMaskRecordTouchPoint() const;
    bool hasAudioSource() const;
    // Whether the asset needs or has the feature of the key (an asset feature
    // key); false here.
    virtual bool needRenderAbility(const std::string& featureKey) const;

    // Description.
    void setRenderMediaSize(int32_t width, int32_t height);
    std::shared_ptr<NSObject> impl() const;
    std::shared_ptr<NSObject> getRenderAgentTypes() const;
    std::shared_ptr<NSObject> getRenderAgentBundleInfos() const;
    int64_t width() const;
    int64_t height() const;
    std::shared_ptr<NSObject> getBgmMusicIDs() const;
    std::shared_ptr<NSObject> getFontAssets() const;
    std::shared_ptr<NSObject> getBoundsTrackerPlaceHolders() const;
    std::shared_ptr<NSObject> movieConfig() const;
    std::shared_ptr<NSObject> getMaterialConfigs() const;
    bool hasLUT() const;
    bool hasMesh() const;
    bool hasMakeup() const;
    bool forbiddenBasicMakeup() const;
    bool forbiddenBasicNonReshapeBeauty() const;
    bool forbiddenBasicReshape() const;
    bool forbiddenBasicSmooth() const;
    bool needResetAssetWhenStartRecord() const;
    int32_t voiceKind() const;
    int32_t voiceEnvironment() const;
    int32_t defaultCameraPosition() const;
    int64_t supportCameraPosition() const;
    std::shared_ptr<NSObject> getLUTPlaceHolders() const;
    std::shared_ptr<NSObject> getTemplateDir() const;
};

#endif  // TEMPLATE_FACADE_NIMBO_ASSET_H_
