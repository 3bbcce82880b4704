/*
 * Supplies the constant lookup data of the 3D face fitter, together with one camera record that
 * can change at run time. Two numberings meet here, 46 components and 52 slots, and
 * kVQFace3DComponentTable is the bridge from the first to the second. The eye and mouth slot lists
 * follow the order of that table, so a change to its order has to be carried into them and into
 * the names. The arrays hold literal values and can be read without any set-up call.
 */
#include "3DFaceLib/FaceAlgorithmTables.h"

// Not const, unlike the arrays below: what one user writes stays for the next, so whoever needs
// the starting camera has to restore it.
FacePoseParameters Global_params = {CameraType::Orthographic, -1.f, 1.f, -1.f, 1.f, {0.f, 0.f, 0.f, 1.f}, 0.f, 0.f,
                                    0, 0};

// Indexed by component, not by slot: entry 0, "eyeBlinkLeft", belongs to the component that
// kVQFace3DComponentTable sends to slot 22.
const char* const blendshape_name_enable_key[kVQFace3DV3ComponentCount] = {
    "eyeBlinkLeft",    "eyeBlinkRight",    "eyeSquintLeft",    "eyeSquintRight",   "eyeLookDownLeft",
    "eyeLookDownRight", "eyeLookInLeft",   "eyeLookInRight",   "eyeWideLeft",      "eyeWideRight",
    "eyeLookOutLeft",  "eyeLookOutRight",  "eyeLookUpLeft",    "eyeLookUpRight",   "browDownLeft",
    "browDownRight",   "browInnerUp",      "browOuterUpLeft",  "browOuterUpRight", "jawForward",
    "jawLeft",         "jawOpen",          "jawRight",         "mouthLeft",        "mouthRight",
    "mouthFrownLeft",  "mouthFrownRight",  "mouthSmileLeft",   "mouthSmileRight",  "mouthPressLeft",
    "mouthPressRight", "mouthDimpleLeft",  "mouthDimpleRight", "mouthRollLower",   "mouthRollUpper",
    "mouthUpperUp",    "mouthLowerDown",   "mouthPucker",      "mouthFunnel",      "mouthClose",
    "mouthShrugLower", "mouthShrugUpper",  "noseSneer",        "cheekPuff",        "cheekSquintLeft",
    "cheekSquintRight",
};

const int32_t blendshape_name_enable[52] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
};

const int32_t blendshape_name_enable_V3[46] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
};

// Slots of components 0 to 13, in component order. The left-eye and right-eye lists below are its
// even and odd positions: 22, 37, 2 and so on against 42, 30, 3 and so on.
const int32_t eye_blendshapename[14] = {
    22, 42, 37, 30, 2, 3, 34, 26, 39, 51, 45, 24, 25, 14,
};

const int32_t leye_blendshapename[7] = {
    22, 37, 2, 34, 39, 45, 25,
};

const int32_t reye_blendshapename[7] = {
    42, 30, 3, 26, 51, 24, 14,
};

// Slots of components 19 to 41 in their order, with 32 put in after 31 and 27 after 10; no
// component feeds those two.
const int32_t mouth_blendshapename[25] = {
    43, 35, 19, 17, 47, 7, 44, 23, 1, 33, 36, 12, 21, 29, 46, 41, 31, 32, 10, 27, 11, 28, 6, 20, 38,
};

// 7 and 44 stand here twice, so the twelve entries give ten distinct slots, and a step applied per
// entry reaches those two twice.
const int32_t good_negtive_blendshape_list[12] = {
    47, 7, 44, 7, 44, 23, 46, 41, 10, 27, 28, 38,
};

// Position p maps to 2p up to 16, to p + 16 from 17 to 47 and to p + 36 from 48 on. Four positions
// leave the middle rule: 37, 41, 44 and 46 take 72, 73, 75 and 76.
const int32_t Select_Face_ID_P[68] = {
    0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 72, 54, 55, 56, 73, 58, 59, 75, 61, 76, 63, 84, 85, 86, 87, 88, 89, 90, 91, 92,
    93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103,
};

// Entry i holds the successor of point i in a closed ring of 20: 0 leads to 1, and 19 leads back
// to 0. MouthRigons has the same form.
const int32_t EyeAndEeyebrowRigons[20] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,
};

const int32_t MouthRigons[20] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,
};

// Shares no number with the eye and brow list that follows; together they cover 0 to 65 except 20.
const int32_t Select_Fitting_Mouth_Index[42] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 58, 59, 60, 61, 62, 63, 64, 65, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
    53, 54, 55, 56, 57, 21, 22, 23, 24, 25, 26, 27,
};

const int32_t Select_Fitting_Eye_brow_Index[23] = {
    9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
};

const int32_t Select_For_Pose_Index[22] = {
    19, 20, 21, 22, 25, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41, 42, 43, 44, 45,
};

const int32_t Select_Fitting_Mouth_withoutoutline_Index[28] = {
    0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
};

const int32_t Select_Fitting_Eye_brow_withoutoutline_Index[24] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
};

const int32_t RigidIndex[4] = {
    1062, 138, 272, 1778,
};

void InitBlendshapeKeyName(bool) {}

// The position of a record is its component number. Slots 5, 15, 27, 32, 49 and 50 are in no
// record, so no component feeds them. Where the last field is not -1 it equals the slot of the
// same record.
const VQFace3DComponentRecord kVQFace3DComponentTable[kVQFace3DV3ComponentCount] = {
    {22, true, false, -1},  {42, true, false, -1},  {37, true, true, -1},   {30, true, true, -1},
    {2, true, true, -1},    {3, true, true, -1},    {34, true, true, -1},   {26, true, true, -1},
    {39, true, false, -1},  {51, true, false, -1},  {45, true, true, -1},   {24, true, true, -1},
    {25, true, true, -1},   {14, true, true, -1},   {40, true, false, 40},  {8, true, false, 8},
    {0, true, false, 0},    {13, true, false, 13},  {18, true, false, 18},  {43, true, true, -1},
    {35, true, false, 35},  {19, true, false, 19},  {17, true, false, 17},  {47, false, false, -1},
    {7, false, false, -1},  {44, true, false, 44},  {23, true, false, 23},  {1, true, false, 1},
    {33, true, false, 33},  {36, true, false, 36},  {12, true, false, 12},  {21, true, false, 21},
    {29, true, false, 29},  {46, true, false, 46},  {41, true, false, 41},  {31, false, false, -1},
    {10, false, false, -1}, {11, false, true, -1},  {28, true, false, -1},  {6, true, false, -1},
    {20, true, false, 20},  {38, true, false, 38},  {4, false, false, -1},  {48, true, false, -1},
    {9, true, false, -1},   {16, true, false, -1},
};
