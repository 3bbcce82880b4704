#ifndef TEMPLATE_FACADE_NIMBO_LUT_CONFIG_KEY_H_
#define TEMPLATE_FACADE_NIMBO_LUT_CONFIG_KEY_H_

// Keys of the colour lookup table.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboLutConfigKey_LUT_PATH;
extern const char* const NimboLutConfigKey_LUT_INTENSITY;

#endif  // TEMPLATE_FACADE_NIMBO_LUT_CONFIG_KEY_H_
