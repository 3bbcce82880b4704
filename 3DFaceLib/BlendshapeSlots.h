#ifndef NIMBO_3DFACELIB_BLENDSHAPESLOTS_H_
#define NIMBO_3DFACELIB_BLENDSHAPESLOTS_H_

// The 52 named expression outputs of every 3D fit, in their fixed order:
// slot 0 "browInnerUp" to slot 51 "eyeWideRight". V3 models fit 46
// expression components that feed these slots.
constexpr int kVQFace3DSlotCount = 52;
constexpr int kVQFace3DV3ComponentCount = 46;

// One slot: its name and the V3 component that feeds it (−1: none). The
// components 35, 36 and 42 each feed a left and a right slot.
struct VQFace3DSlotRecord {
    const char* name;
    int v3_index;
};

// The slot-to-V3 table, in slot order; read by the weight retargeting.
extern const VQFace3DSlotRecord kVQFace3DSlotTable[kVQFace3DSlotCount];

// Name of a slot; "" outside 0 … 51.
const char* VQFace3D_slotName(int slot);

#endif  // NIMBO_3DFACELIB_BLENDSHAPESLOTS_H_
