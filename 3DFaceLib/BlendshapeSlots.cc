/*
 * Defines the constant table that ties each expression slot to its name and source component, plus
 * a name lookup that checks its range. An entry's position is its slot number, so reordering rows
 * changes what every slot means.
 */
#include "3DFaceLib/BlendshapeSlots.h"

// Three slots carry -1 and have no component; the other 49 cover components 0 to 45, three of
// which appear twice.
const VQFace3DSlotRecord kVQFace3DSlotTable[kVQFace3DSlotCount] = {
    {"browInnerUp", 16},         {"mouthSmileLeft", 27},    {"eyeLookDownLeft", 4},     {"eyeLookDownRight", 5},
    {"noseSneerLeft", 42},       {"mouthStretchLeft", -1},  {"mouthPucker", 39},        {"mouthRight", 24},
    {"browDownRight", 15},       {"cheekSquintLeft", 44},   {"mouthLowerDownLeft", 36}, {"mouthClose", 37},
    {"mouthPressRight", 30},     {"browOuterUpLeft", 17},   {"eyeLookUpRight", 13},     {"mouthStretchRight", -1},
    {"cheekSquintRight", 45},    {"jawRight", 22},          {"browOuterUpRight", 18},   {"jawOpen", 21},
    {"mouthShrugLower", 40},     {"mouthDimpleLeft", 31},   {"eyeBlinkLeft", 0},        {"mouthFrownRight", 26},
    {"eyeLookOutRight", 11},     {"eyeLookUpLeft", 12},     {"eyeLookInRight", 7},      {"mouthLowerDownRight", 36},
    {"mouthFunnel", 38},         {"mouthDimpleRight", 32},  {"eyeSquintRight", 3},      {"mouthUpperUpLeft", 35},
    {"mouthUpperUpRight", 35},   {"mouthSmileRight", 28},   {"eyeLookInLeft", 6},       {"jawLeft", 20},
    {"mouthPressLeft", 29},      {"eyeSquintLeft", 2},      {"mouthShrugUpper", 41},    {"eyeWideLeft", 8},
    {"browDownLeft", 14},        {"mouthRollUpper", 34},    {"eyeBlinkRight", 1},       {"jawForward", 19},
    {"mouthFrownLeft", 25},      {"eyeLookOutLeft", 10},    {"mouthRollLower", 33},     {"mouthLeft", 23},
    {"cheekPuff", 43},           {"tongueOut", -1},         {"noseSneerRight", 42},     {"eyeWideRight", 9},
};

// Returns a string literal, which the caller must not free, and not null even for a bad slot: 2
// gives "eyeLookDownLeft", 52 gives "".
const char* VQFace3D_slotName(int slot) {
    return slot >= 0 && slot < kVQFace3DSlotCount ? kVQFace3DSlotTable[slot].name : "";
}
