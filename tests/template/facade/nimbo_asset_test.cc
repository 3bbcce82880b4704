// The asset's feature getters go through needRenderAbility() with their own
// feature key: an asset that answers for exactly one key turns exactly one
// getter on. The plain asset answers no to all of them.

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "template/facade/nimbo_asset.h"

namespace {

// The getters are reached through pointers to NimboAsset members, so this override takes effect
// only because needRenderAbility is virtual. The comparison is exact: "material.watermark" does
// not answer for "material.editWatermark".
class OneFeatureAsset : public NimboAsset {
public:
    explicit OneFeatureAsset(std::string key) : key_(std::move(key)) {}
    bool needRenderAbility(const std::string& featureKey) const override { return featureKey == key_; }

private:
    std::string key_;
};

struct AssetFeatureGetter {
    const char* key;
    const char* name;
    bool (NimboAsset::*getter)() const;
};

// Each row pairs a getter with the one key it must ask for; the name serves only the failure
// messages. A new getter is covered by both tests once it has a row here.
const AssetFeatureGetter kAssetFeatureGetters[] = {
    {"material.gravityInfo", "needGravityInfo", &NimboAsset::needGravityInfo},
    {"material.voiceDecibel", "needVoiceDecibel", &NimboAsset::needVoiceDecibel},
    {"material.watermark", "isWatermarkMaterial", &NimboAsset::isWatermarkMaterial},
    {"material.editWatermark", "isEditableWatermarkMaterial", &NimboAsset::isEditableWatermarkMaterial},
    {"material.touch", "stickerNeedTouchTriggerEvent", &NimboAsset::stickerNeedTouchTriggerEvent},
    {"material.maskPaint", "stickerNeedPaintTriggerEvent", &NimboAsset::stickerNeedPaintTriggerEvent},
    {"material.recordTouch", "stickerNeedMaskRecordTouchPoint", &NimboAsset::stickerNeedMaskRecordTouchPoint},
    {"audio.hasAudio", "hasAudioSource", &NimboAsset::hasAudioSource},
};

}  // namespace

TEST(NimboAsset, EachFeatureGetterAsksForItsOwnKey) {
    for (const auto& answered : kAssetFeatureGetters) {
        const OneFeatureAsset asset(answered.key);
        for (const auto& asked : kAssetFeatureGetters) {
            // Row addresses are compared, so both loops must bind by reference. Eight rows give 64
            // checks, of which 8 expect true; two getters asking for the same key would fail off
            // the diagonal.
            EXPECT_EQ((asset.*asked.getter)(), &asked == &answered)
                << asked.name << " with only \"" << answered.key << "\" answered";
        }
    }
}

TEST(NimboAsset, PlainAssetAnswersEmpty) {
    const NimboAsset asset;
    for (const auto& feature : kAssetFeatureGetters) {
        EXPECT_FALSE((asset.*feature.getter)()) << feature.name;
    }
    EXPECT_EQ(asset.width(), 0);
    EXPECT_EQ(asset.supportCameraPosition(), 0);
    EXPECT_EQ(asset.getTemplateDir(), nullptr);

    // The 77 is a marker: it must survive the failed load, so callers can detect failure only by
    // the null result. The last call shows that the error pointer may be null.
    int32_t error_code = 77;
    EXPECT_EQ(NimboAsset::Load(nullptr, 1, &error_code), nullptr);
    EXPECT_EQ(error_code, 77);
    EXPECT_EQ(NimboAsset::Load(nullptr, 1, nullptr), nullptr);
}
