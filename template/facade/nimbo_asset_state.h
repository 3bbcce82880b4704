#ifndef TEMPLATE_FACADE_NIMBO_ASSET_STATE_H_
#define TEMPLATE_FACADE_NIMBO_ASSET_STATE_H_

// Asset processing states.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const Nimbo_ASSET_PROCESSING_PREPAREAI_PROCESSING_STATE;
extern const char* const Nimbo_ASSET_PROCESSING_PREPAREAI_ERROR;

#endif  // TEMPLATE_FACADE_NIMBO_ASSET_STATE_H_
