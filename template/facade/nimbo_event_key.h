/*
 * Declares the event names only; each needs exactly one definition in a source file. A
 * namespace-scope const has internal linkage by default in C++, so that source must include this
 * header or repeat extern, or users of the name fail to link. Compare names by content, not by
 * pointer.
 */
#ifndef TEMPLATE_FACADE_NIMBO_EVENT_KEY_H_
#define TEMPLATE_FACADE_NIMBO_EVENT_KEY_H_

// Event names.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboEventKey_EVENT_SCRIPT_CAMERA_START_RECORD;
extern const char* const NimboEventKey_EVENT_SCRIPT_CAMERA_END_RECORD;
extern const char* const NimboEventKey_EVENT_SCRIPT_CAMERA_SWITCHED;
extern const char* const NimboEventKey_EVENT_SCRIPT_EMOTION;
extern const char* const NimboEventKey_EVENT_SCRIPT_BG;
extern const char* const NimboEventKey_EVENT_SCRIPT_SWITCH_BG;
extern const char* const NimboEventKey_EVENT_SCRIPT_PARAMS;
extern const char* const NimboEventKey_EVENT_PAINT_POINT;
extern const char* const NimboEventKey_EVENT_PAINT_POINT_END;
extern const char* const NimboEventKey_EVENT_EXTERNAL_FACE_DATA;
extern const char* const NimboEventKey_EVENT_SCRIPT_AUTOFILTER_PARAMS;
extern const char* const NimboEventKey_EVENT_SCRIPT_AUTOFILTER_STRENGTH;
extern const char* const NimboEventKey_EVENT_SCRIPT_MATERIAL_LUT_ALPHA;

#endif  // TEMPLATE_FACADE_NIMBO_EVENT_KEY_H_
