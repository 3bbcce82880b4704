#ifndef TEMPLATE_FACADE_NIMBO_DEVICE_LEVEL_NAME_H_
#define TEMPLATE_FACADE_NIMBO_DEVICE_LEVEL_NAME_H_

// Device level names, level 1 (verylow) to 5 (veryhigh).
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboDeviceLevelNameVeryHigh;
extern const char* const NimboDeviceLevelNameHigh;
extern const char* const NimboDeviceLevelNameMid;
extern const char* const NimboDeviceLevelNameLow;
extern const char* const NimboDeviceLevelNameVeryLow;

#endif  // TEMPLATE_FACADE_NIMBO_DEVICE_LEVEL_NAME_H_
