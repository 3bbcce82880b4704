/*
 * Declares constants that are defined once elsewhere and shared by each unit that includes the
 * header. The extern matters: a const pointer at namespace scope would otherwise be local to its
 * own unit and need a value right here. Both the pointer and the characters are const, so a key
 * can be neither redirected nor edited through these names.
 */
#ifndef TEMPLATE_FACADE_NIMBO_RESHAPE_CONFIG_KEY_H_
#define TEMPLATE_FACADE_NIMBO_RESHAPE_CONFIG_KEY_H_

// Keys of face reshaping parameters.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboReshapeConfigKey_RESHAPE_BASIC_FACE_SUB_TYPE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_SMALL_FACE_UNIFORM;
// A separate symbol from RESHAPE_SMALL_FACE_UNIFORM above. The two names differ by three letters,
// so a slip between them still compiles.
extern const char* const NimboReshapeConfigKey_RESHAPE_SMALL_FACEqfo_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_THIN_FACE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_ENLARGE_EYE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_THIN_NOSE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_LONG_NOSE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_qfo_face_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_FOREHEAD_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_MOUTH_SIZE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_CHEEK_BONE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_EYE_DISTANCE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_EYE_ANGLE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_V_FACE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_NOSE_WING_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_NOSE_HEIGHT_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_MOUTH_HEIGHT_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_MOUTH_WIDTH_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_MOUTH_POSITION_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_FACE_JAW_UNIFORM;
// Not the same symbol as the RESHAPE_BASIC_FACE_SUB_TYPE_UNIFORM one that opens the list.
extern const char* const NimboReshapeConfigKey_RESHAPE_BASIC_FACE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_CHIN_UNIFORM;
// This name and the one ending in V7 lack the _UNIFORM suffix, so a search by that suffix misses
// both.
extern const char* const NimboReshapeConfigKey_RESHAPE_ENLARGE_MESH;
extern const char* const NimboReshapeConfigKey_RESHAPE_SHORT_FACE_UNIFORM;
extern const char* const NimboReshapeConfigKey_RESHAPE_SHORT_FACE_V7;

#endif  // TEMPLATE_FACADE_NIMBO_RESHAPE_CONFIG_KEY_H_
