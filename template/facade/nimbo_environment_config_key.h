#ifndef TEMPLATE_FACADE_NIMBO_ENVIRONMENT_CONFIG_KEY_H_
#define TEMPLATE_FACADE_NIMBO_ENVIRONMENT_CONFIG_KEY_H_

// Names of the capture environments.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboEnvironmentConfigKey_ENVIRONMENT_PREVIEW;
extern const char* const NimboEnvironmentConfigKey_ENVIRONMENT_RECORDING;
extern const char* const NimboEnvironmentConfigKey_ENVIRONMENT_PHOTO;

#endif  // TEMPLATE_FACADE_NIMBO_ENVIRONMENT_CONFIG_KEY_H_
