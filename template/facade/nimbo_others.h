#ifndef TEMPLATE_FACADE_NIMBO_OTHERS_H_
#define TEMPLATE_FACADE_NIMBO_OTHERS_H_

// Further switch and key names.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboOthers_ENABLE_BACK_BRIGHTNESS_DETECT;
extern const char* const NimboOthers_DEVICE_FALLBACK_SMOOTH;
extern const char* const NimboOthers_WATERMARK_ZD_ONLINE;

#endif  // TEMPLATE_FACADE_NIMBO_OTHERS_H_
