#ifndef NIMBO_3DFACELIB_BLENDSHAPESLOTS_H_
#define NIMBO_3DFACELIB_BLENDSHAPESLOTS_H_

// The 52 named expression outputs of every 3D fit, in their fixed order:
// slot 0 "browInnerUp" to slot 51 "eyeWideRight".
constexpr int kVQFace3DSlotCount = 52;

// Name of a slot; "" outside 0 … 51.
const char* VQFace3D_slotName(int slot);

#endif  // NIMBO_3DFACELIB_BLENDSHAPESLOTS_H_
