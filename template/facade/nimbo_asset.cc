/*
 * Answers a host's questions about a template with fixed empty values, apart from eight feature
 * getters that share one virtual call. Those eight pass their key to needRenderAbility(), so
 * overriding that method alone changes them all.
 */
#include "template/facade/nimbo_asset.h"

#include "template/facade/nimbo_asset_feature_key.h"

// Since *errorCode is not written, a caller's preset value survives the call: 7 stays 7. Detect
// failure by the null result, not by the code.
std::shared_ptr<NSObject> NimboAsset::Load(const std::shared_ptr<NSObject>& /*path*/, int32_t /*randomSeed*/,
                                           int32_t* /*errorCode*/) {
    return nullptr;
}

// The key constant is turned into a temporary std::string that lives only for this call, so an
// override that keeps the key must copy it.
bool NimboAsset::needGravityInfo() const {
    return needRenderAbility(NimboAssetFeatureKey_HAS_GRAVITY_INFO);
}

bool NimboAsset::needVoiceDecibel() const {
    return needRenderAbility(NimboAssetFeatureKey_HAS_VOICE_DECIBEL);
}

bool NimboAsset::isWatermarkMaterial() const {
    return needRenderAbility(NimboAssetFeatureKey_HAS_WATERMARK);
}

// Asks a different key from isWatermarkMaterial(), so an override that wants an editable watermark
// to count as both must answer true to both keys.
bool NimboAsset::isEditableWatermarkMaterial() const {
    return needRenderAbility(NimboAssetFeatureKey_HAS_EDIT_WATERMARK);
}

bool NimboAsset::stickerNeedTouchTriggerEvent() const {
    return needRenderAbility(NimboAssetFeatureKey_HAS_TOUCH);
}

bool NimboAsset::stickerNeedPaintTriggerEvent() const {
    return needRenderAbility(NimboAssetFeatureKey_HAS_MASK_PAINT);
}

// Independent of the HAS_TOUCH key: answering that one does not turn this on.
bool NimboAsset::stickerNeedMaskRecordTouchPoint() const {
    return needRenderAbility(NimboAssetFeatureKey_HAS_RECORD_TOUCH);
}

bool NimboAsset::hasAudioSource() const {
    return needRenderAbility(NimboAssetFeatureKey_HAS_AUDIO);
}

// An override must keep the const std::string& parameter and the const qualifier, or it hides this
// method and the eight getters go on reading false.
bool NimboAsset::needRenderAbility(const std::string& /*featureKey*/) const {
    return false;
}

// The size is dropped: after setRenderMediaSize(720, 1280), width() and height() still give 0.
void NimboAsset::setRenderMediaSize(int32_t /*width*/, int32_t /*height*/) {}

std::shared_ptr<NSObject> NimboAsset::impl() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboAsset::getRenderAgentTypes() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboAsset::getRenderAgentBundleInfos() const {
    return nullptr;
}

// Test for 0 before dividing by it, as in an aspect ratio.
int64_t NimboAsset::width() const {
    return 0;
}

int64_t NimboAsset::height() const {
    return 0;
}

std::shared_ptr<NSObject> NimboAsset::getBgmMusicIDs() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboAsset::getFontAssets() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboAsset::getBoundsTrackerPlaceHolders() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboAsset::movieConfig() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboAsset::getMaterialConfigs() const {
    return nullptr;
}

bool NimboAsset::hasLUT() const {
    return false;
}

// Does not go through needRenderAbility(), so an override that accepts
// NimboAssetFeatureKey_HAS_MESH leaves this false.
bool NimboAsset::hasMesh() const {
    return false;
}

bool NimboAsset::hasMakeup() const {
    return false;
}

bool NimboAsset::forbiddenBasicMakeup() const {
    return false;
}

bool NimboAsset::forbiddenBasicNonReshapeBeauty() const {
    return false;
}

bool NimboAsset::forbiddenBasicReshape() const {
    return false;
}

bool NimboAsset::forbiddenBasicSmooth() const {
    return false;
}

bool NimboAsset::needResetAssetWhenStartRecord() const {
    return false;
}

int32_t NimboAsset::voiceKind() const {
    return 0;
}

int32_t NimboAsset::voiceEnvironment() const {
    return 0;
}

int32_t NimboAsset::defaultCameraPosition() const {
    return 0;
}

int64_t NimboAsset::supportCameraPosition() const {
    return 0;
}

std::shared_ptr<NSObject> NimboAsset::getLUTPlaceHolders() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboAsset::getTemplateDir() const {
    return nullptr;
}
