#ifndef TEMPLATE_FACADE_NIMBO_DOWNGRADE_STRATEGY_KEY_H_
#define TEMPLATE_FACADE_NIMBO_DOWNGRADE_STRATEGY_KEY_H_

// Names of downgrade strategies.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboDowngradeStrategyKey_SMOOTH;
extern const char* const NimboDowngradeStrategyKey_GLOBAL_BASIC_SMOOTH;

#endif  // TEMPLATE_FACADE_NIMBO_DOWNGRADE_STRATEGY_KEY_H_
