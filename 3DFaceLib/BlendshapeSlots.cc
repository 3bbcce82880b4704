#include "3DFaceLib/BlendshapeSlots.h"

namespace {

const char* const kSlotNames[kVQFace3DSlotCount] = {
    "browInnerUp",       "mouthSmileLeft",    "eyeLookDownLeft",  "eyeLookDownRight",  "noseSneerLeft",
    "mouthStretchLeft",  "mouthPucker",       "mouthRight",       "browDownRight",     "cheekSquintLeft",
    "mouthLowerDownLeft", "mouthClose",       "mouthPressRight",  "browOuterUpLeft",   "eyeLookUpRight",
    "mouthStretchRight", "cheekSquintRight",  "jawRight",         "browOuterUpRight",  "jawOpen",
    "mouthShrugLower",   "mouthDimpleLeft",   "eyeBlinkLeft",     "mouthFrownRight",   "eyeLookOutRight",
    "eyeLookUpLeft",     "eyeLookInRight",    "mouthLowerDownRight", "mouthFunnel",    "mouthDimpleRight",
    "eyeSquintRight",    "mouthUpperUpLeft",  "mouthUpperUpRight", "mouthSmileRight",  "eyeLookInLeft",
    "jawLeft",           "mouthPressLeft",    "eyeSquintLeft",    "mouthShrugUpper",   "eyeWideLeft",
    "browDownLeft",      "mouthRollUpper",    "eyeBlinkRight",    "jawForward",        "mouthFrownLeft",
    "eyeLookOutLeft",    "mouthRollLower",    "mouthLeft",        "cheekPuff",         "tongueOut",
    "noseSneerRight",    "eyeWideRight",
};

}  // namespace

const char* VQFace3D_slotName(int slot) {
    return slot >= 0 && slot < kVQFace3DSlotCount ? kSlotNames[slot] : "";
}
