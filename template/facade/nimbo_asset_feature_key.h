/*
 * Declares the keys by which a caller names one asset feature. NimboAsset passes eight of them to
 * its virtual needRenderAbility(), whose override decides the answer by comparing the key's text.
 * All the keys share one type, so the compiler cannot catch a key used in the wrong place.
 */
#ifndef TEMPLATE_FACADE_NIMBO_ASSET_FEATURE_KEY_H_
#define TEMPLATE_FACADE_NIMBO_ASSET_FEATURE_KEY_H_

// Asset feature keys: AI needs, material features, audio and touch updates.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboAssetFeatureKey_NEED_FACE;
extern const char* const NimboAssetFeatureKey_NEED_BODY;
extern const char* const NimboAssetFeatureKey_NEED_SEGMENT;
extern const char* const NimboAssetFeatureKey_NEED_SKY_SEGMENT;
extern const char* const NimboAssetFeatureKey_NEED_GROUND_SEGMENT;
extern const char* const NimboAssetFeatureKey_NEED_HAIR_SEGMENT;
extern const char* const NimboAssetFeatureKey_NEED_HAND_DETECT;
extern const char* const NimboAssetFeatureKey_NEED_FORV_3D;
extern const char* const NimboAssetFeatureKey_NEED_CAT_FACE;
extern const char* const NimboAssetFeatureKey_NEED_FACE_STATIC_FEATURE;
// Spelled DEPT where the next key has DEPTH; the spelling is part of the symbol, so changing it
// means changing the definition and every user together.
extern const char* const NimboAssetFeatureKey_NEED_RGB_DEPT;
extern const char* const NimboAssetFeatureKey_NEED_RGB_DEPTH_RELATIVE;
extern const char* const NimboAssetFeatureKey_NEED_GAN;
extern const char* const NimboAssetFeatureKey_NEED_EXPRESSION;
extern const char* const NimboAssetFeatureKey_NEED_MOTION_MESHNET;
extern const char* const NimboAssetFeatureKey_NEED_MOTION_FACE;
extern const char* const NimboAssetFeatureKey_NEED_MOTION_BODY;
extern const char* const NimboAssetFeatureKey_NEED_ESTIMATION;
extern const char* const NimboAssetFeatureKey_NEED_BODY_3D;
extern const char* const NimboAssetFeatureKey_NEED_EMOTION;
extern const char* const NimboAssetFeatureKey_NEED_HEAD_INSET;
extern const char* const NimboAssetFeatureKey_NEED_PIC_ENHANCE;
extern const char* const NimboAssetFeatureKey_NEED_REALTIME_PIC_ENHANCE;
extern const char* const NimboAssetFeatureKey_NEED_EMOTION_SCORE;
// Declared apart from the agent-type name NimboAgentType_THREE_D_MM_AGENT_V2; use this one for
// asset feature queries.
extern const char* const NimboAssetFeatureKey_NEED_3DMM_V2;
extern const char* const NimboAssetFeatureKey_HAS_VEX;
extern const char* const NimboAssetFeatureKey_HAS_PARTICLE;
extern const char* const NimboAssetFeatureKey_HAS_VOICE_CHANGE;
extern const char* const NimboAssetFeatureKey_HAS_BEAUTY_BODY;
// Asked by NimboAsset::stickerNeedTouchTriggerEvent().
extern const char* const NimboAssetFeatureKey_HAS_TOUCH;
// Asked by NimboAsset::hasAudioSource().
extern const char* const NimboAssetFeatureKey_HAS_AUDIO;
// NimboAsset::hasMesh() does not ask this key, so the two can disagree once a subclass overrides
// needRenderAbility().
extern const char* const NimboAssetFeatureKey_HAS_MESH;
extern const char* const NimboAssetFeatureKey_HAS_AR;
extern const char* const NimboAssetFeatureKey_HAS_A2D;
extern const char* const NimboAssetFeatureKey_HAS_GRAVITY_INFO;
extern const char* const NimboAssetFeatureKey_HAS_VOICE_DECIBEL;
// Asked by NimboAsset::isWatermarkMaterial(); the editable kind has its own key,
// HAS_EDIT_WATERMARK.
extern const char* const NimboAssetFeatureKey_HAS_WATERMARK;
// The one key that does not begin with NEED, HAS, GET or UPDATE after the common prefix, so code
// that sorts keys by those words must handle it separately.
extern const char* const NimboAssetFeatureKey_WATERMARK_NEED_LOCATION;
extern const char* const NimboAssetFeatureKey_HAS_CYBERPUNK;
extern const char* const NimboAssetFeatureKey_HAS_EDIT_WATERMARK;
extern const char* const NimboAssetFeatureKey_HAS_RECORD_TOUCH;
// needRenderAbility() returns a bool, so a configuration cannot come back through that call.
extern const char* const NimboAssetFeatureKey_GET_FILTER_CONFIG;
extern const char* const NimboAssetFeatureKey_GET_DEPTH_TYPE;
// Asked by NimboAsset::stickerNeedPaintTriggerEvent(), whose name does not mention the mask.
extern const char* const NimboAssetFeatureKey_HAS_MASK_PAINT;
extern const char* const NimboAssetFeatureKey_NEED_USER_MATERIAL;
// None of the NimboAsset getters asks this key or the two after it.
extern const char* const NimboAssetFeatureKey_UPDATE_TOUCH_EVENT;
extern const char* const NimboAssetFeatureKey_UPDATE_TOUCH_SCALE;
extern const char* const NimboAssetFeatureKey_UPDATE_TOUCH_ROTATE;

#endif  // TEMPLATE_FACADE_NIMBO_ASSET_FEATURE_KEY_H_
