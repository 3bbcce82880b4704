#ifndef TEMPLATE_FACADE_NIMBO_BUNDLE_TYPE_H_
#define TEMPLATE_FACADE_NIMBO_BUNDLE_TYPE_H_

// Bundle type name.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboBundleType_SKELETON_BUNDLE;

#endif  // TEMPLATE_FACADE_NIMBO_BUNDLE_TYPE_H_
