#ifndef TEMPLATE_FACADE_NIMBO_DEFAULT_BEAUTY_VERSION_H_
#define TEMPLATE_FACADE_NIMBO_DEFAULT_BEAUTY_VERSION_H_

// File names of the default beauty settings, by version.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboDefaultBeautyVersion_V5;
extern const char* const NimboDefaultBeautyVersion_V6;
extern const char* const NimboDefaultBeautyVersion_V7;
extern const char* const NimboDefaultBeautyVersion_V8;
extern const char* const NimboDefaultBeautyVersion_V9;
extern const char* const NimboDefaultBeautyVersion_Empty;

#endif  // TEMPLATE_FACADE_NIMBO_DEFAULT_BEAUTY_VERSION_H_
