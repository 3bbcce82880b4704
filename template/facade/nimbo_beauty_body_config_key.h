#ifndef TEMPLATE_FACADE_NIMBO_BEAUTY_BODY_CONFIG_KEY_H_
#define TEMPLATE_FACADE_NIMBO_BEAUTY_BODY_CONFIG_KEY_H_

// Keys of body beauty parameters.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboBeautyBodyConfigKey_BODY_LEG_STRETCH;
extern const char* const NimboBeautyBodyConfigKey_BODY_THIN_SHOULDER_STRENGTH;
extern const char* const NimboBeautyBodyConfigKey_BODY_THIN_BODY_STRENGTH;
extern const char* const NimboBeautyBodyConfigKey_BODY_WAIST_STRENGTH;
extern const char* const NimboBeautyBodyConfigKey_BODY_AUTOTHIN_BODY_STRENGTH;
extern const char* const NimboBeautyBodyConfigKey_BODY_SLIM_LEG_STRENGTH;
extern const char* const NimboBeautyBodyConfigKey_BODY_SLIM_HEAD_STRENGTH;

#endif  // TEMPLATE_FACADE_NIMBO_BEAUTY_BODY_CONFIG_KEY_H_
