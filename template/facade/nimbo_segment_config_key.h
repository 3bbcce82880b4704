#ifndef TEMPLATE_FACADE_NIMBO_SEGMENT_CONFIG_KEY_H_
#define TEMPLATE_FACADE_NIMBO_SEGMENT_CONFIG_KEY_H_

// Keys of the segmentation stroke.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboSegmentConfigKey_STROKE_WIDTH;
extern const char* const NimboSegmentConfigKey_STROKE_GAP;
extern const char* const NimboSegmentConfigKey_STROKE_COLOR;
extern const char* const NimboSegmentConfigKey_STROKE_BG_COLOR;
extern const char* const NimboSegmentConfigKey_STROKE_BG_ALPHA;
extern const char* const NimboSegmentConfigKey_STROKE_SEGMENT_FOLLOW_FACE;
extern const char* const NimboSegmentConfigKey_STROKE_ENABLE;

#endif  // TEMPLATE_FACADE_NIMBO_SEGMENT_CONFIG_KEY_H_
