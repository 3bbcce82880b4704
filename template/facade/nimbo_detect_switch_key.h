#ifndef TEMPLATE_FACADE_NIMBO_DETECT_SWITCH_KEY_H_
#define TEMPLATE_FACADE_NIMBO_DETECT_SWITCH_KEY_H_

// Switches of detectors.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboDetectSwitchKey_FACE_DETECT_ENABLE;
extern const char* const NimboDetectSwitchKey_HAND_DETECT_ENABLE;
extern const char* const NimboDetectSwitchKey_SEGMENT_BG_DETECT_ENABLE;
extern const char* const NimboDetectSwitchKey_AI_SMILE_ENABLE;
extern const char* const NimboDetectSwitchKey_AI_FACE_STATIC_FEATURE_ENABLE;
extern const char* const NimboDetectSwitchKey_AI_SEGMENTATION_SKY_ENABLE;
extern const char* const NimboDetectSwitchKey_AI_SEGMENTATION_HAIR_ENABLE;

#endif  // TEMPLATE_FACADE_NIMBO_DETECT_SWITCH_KEY_H_
