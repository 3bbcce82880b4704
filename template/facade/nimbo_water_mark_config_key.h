#ifndef TEMPLATE_FACADE_NIMBO_WATER_MARK_CONFIG_KEY_H_
#define TEMPLATE_FACADE_NIMBO_WATER_MARK_CONFIG_KEY_H_

// Watermark dictionary key and placeholders.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboWaterMarkConfigKey_DICTIONARY;
extern const char* const NimboWaterMarkConfigKey_LOCATION;
extern const char* const NimboWaterMarkConfigKey_WEATHER;
extern const char* const NimboWaterMarkConfigKey_WEATHER_TYPE;
extern const char* const NimboWaterMarkConfigKey_TEMPERATURE;

#endif  // TEMPLATE_FACADE_NIMBO_WATER_MARK_CONFIG_KEY_H_
