/*
 * Declares switch names that a single definition elsewhere must supply. The pointers are const,
 * and a namespace-scope const has internal linkage in C++ by default, so extern is what lets other
 * source files link to them. Compare keys by their characters, not by pointer, since an equal
 * string from a host may sit at another address.
 */
#ifndef TEMPLATE_FACADE_NIMBO_BASIC_SWITCH_KEY_H_
#define TEMPLATE_FACADE_NIMBO_BASIC_SWITCH_KEY_H_

// Switches of the basic, material and overall feature groups.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboBasicSwitchKey_BASIC_MESH_ENABLE;
extern const char* const NimboBasicSwitchKey_BASIC_LUT_ENABLE;
extern const char* const NimboBasicSwitchKey_BASIC_FACE_FEATURE_ENABLE;
extern const char* const NimboBasicSwitchKey_BASIC_BODY_BEAUTY_ENABLE;
extern const char* const NimboBasicSwitchKey_BASIC_LIPS_ENABLE;
extern const char* const NimboBasicSwitchKey_BASIC_SOFT_LIGHT_ENABLE;
extern const char* const NimboBasicSwitchKey_BASIC_MAKEUP_MULTIPLY_ENABLE;
// A separate key from the BASIC_LIPS one above; the two prefixes keep the same feature apart in
// each group.
extern const char* const NimboBasicSwitchKey_MATERIAL_LIPS_ENABLE;
extern const char* const NimboBasicSwitchKey_MATERIAL_SOFT_LIGHT_ENABLE;
extern const char* const NimboBasicSwitchKey_MATERIAL_MAKEUP_MULTIPLY_ENABLE;
extern const char* const NimboBasicSwitchKey_MATERIAL_MESH_ENABLE;
extern const char* const NimboBasicSwitchKey_MATERIAL_BODY_BEAUTY_ENABLE;
extern const char* const NimboBasicSwitchKey_ALL_LUT_ENABLE;
extern const char* const NimboBasicSwitchKey_ALL_TRANSFORM_ENABLE;
extern const char* const NimboBasicSwitchKey_ALL_BODY_ENABLE;
extern const char* const NimboBasicSwitchKey_ALL_BEAUTY_ENABLE;
// Its BASIC counterpart, BASIC_FACE_BEAUTY_ENABLE, is declared among the NimboBeautySwitchKey
// names.
extern const char* const NimboBasicSwitchKey_MATERIAL_FACE_BEAUTY_ENABLE;

#endif  // TEMPLATE_FACADE_NIMBO_BASIC_SWITCH_KEY_H_
