#ifndef TEMPLATE_FACADE_NIMBO_BEAUTY_SWITCH_KEY_H_
#define TEMPLATE_FACADE_NIMBO_BEAUTY_SWITCH_KEY_H_

// Switches of beauty features.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboBeautySwitchKey_SMOOTH_ENABLE;
extern const char* const NimboBeautySwitchKey_STICKER_ENABLE;
extern const char* const NimboBeautySwitchKey_BEAUTY_ENABLE;
extern const char* const NimboBeautySwitchKey_BODY_ENABLE;
extern const char* const NimboBeautySwitchKey_DE_NOISE_ENABLE;
extern const char* const NimboBeautySwitchKey_TRANSFORM_ENABLE;
extern const char* const NimboBeautySwitchKey_MATERIAL_INNER_LUT_ENABLE;
extern const char* const NimboBeautySwitchKey_BASIC_FACE_BEAUTY_ENABLE;
extern const char* const NimboBeautySwitchKey_BEAUTY_FACE_FEATURE_ENABLE;
extern const char* const NimboBeautySwitchKey_BEAUTY_ENABLE_FACE_COLOR_WHITE;

#endif  // TEMPLATE_FACADE_NIMBO_BEAUTY_SWITCH_KEY_H_
