#ifndef TEMPLATE_FACADE_NIMBO_AI_DEBUG_CONFIG_KEY_H_
#define TEMPLATE_FACADE_NIMBO_AI_DEBUG_CONFIG_KEY_H_

// Keys of AI debugging views.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboAIDebugConfigKey_AIDEBUG_FACE;
extern const char* const NimboAIDebugConfigKey_AIDEBUG_BODY;
extern const char* const NimboAIDebugConfigKey_AIDEBUG_HAND;
extern const char* const NimboAIDebugConfigKey_AIDEBUG_CAT;
extern const char* const NimboAIDebugConfigKey_AIDEBUG_MASK;
extern const char* const NimboAIDebugConfigKey_AIDEBUG_CLASSIFY;

#endif  // TEMPLATE_FACADE_NIMBO_AI_DEBUG_CONFIG_KEY_H_
