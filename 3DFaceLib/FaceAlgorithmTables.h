#ifndef NIMBO_3DFACELIB_FACEALGORITHMTABLES_H_
#define NIMBO_3DFACELIB_FACEALGORITHMTABLES_H_

#include <cstdint>

#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/CameraMatrix.h"

// Process-wide tables of the 3D face fitter, fixed at build time. Entries
// name blend-shape slots, V3 components, landmark numbers or mesh vertices.

// Orthographic camera the legacy optimisers read and rewrite: type 0, frustum
// −1 … 1 both ways, identity rotation, translation and screen size 0.
extern FacePoseParameters Global_params;

// The names of the 46 V3 components, in component order. Positions 37 and 39
// read "mouthPucker" and "mouthClose", the other way round from the slots
// those components feed; the list keeps its published order.
extern const char* const blendshape_name_enable_key[kVQFace3DV3ComponentCount];

// Slots 0 … 51, walked by SetBlendshapeNames.
extern const int32_t blendshape_name_enable[52];
// V3 components 0 … 45, walked by SetBlendshapeNames_V3.
extern const int32_t blendshape_name_enable_V3[46];
// Eye slots.
extern const int32_t eye_blendshapename[14];
// Left-eye slots.
extern const int32_t leye_blendshapename[7];
// Right-eye slots.
extern const int32_t reye_blendshapename[7];
// Mouth and jaw slots.
extern const int32_t mouth_blendshapename[25];
// Slots whose negative weights are meaningful.
extern const int32_t good_negtive_blendshape_list[12];
// Positions of the 106-point layout taken for the 68-point layout.
extern const int32_t Select_Face_ID_P[68];
// Eye and eyebrow region.
extern const int32_t EyeAndEeyebrowRigons[20];
// Mouth region.
extern const int32_t MouthRigons[20];
// Mouth fitting points.
extern const int32_t Select_Fitting_Mouth_Index[42];
// Eye and brow fitting points.
extern const int32_t Select_Fitting_Eye_brow_Index[23];
// Pose points.
extern const int32_t Select_For_Pose_Index[22];
// Mouth fitting points without the outline.
extern const int32_t Select_Fitting_Mouth_withoutoutline_Index[28];
// Eye and brow fitting points without the outline.
extern const int32_t Select_Fitting_Eye_brow_withoutoutline_Index[24];
// Rigid mesh vertices.
extern const int32_t RigidIndex[4];
// Kept for hosts that call it; the name tables are built at load time.
void InitBlendshapeKeyName(bool rebuild);

// Per V3 component (0 … 45): the slot it feeds, whether it is one of the 40
// components of the column-to-slot table, whether the V3 selection fixes it
// to zero, and the slot of the apple profile column that replaces its
// profile column (−1: none).
struct VQFace3DComponentRecord {
    int slot;
    bool in_column_table;
    bool fixed_zero;
    int apple_slot;
};
extern const VQFace3DComponentRecord kVQFace3DComponentTable[kVQFace3DV3ComponentCount];

// The 14 slots the 52-slot selection fixes to zero.
constexpr int kVQFace3DFixedZeroSlots[14] = {2, 3, 34, 26, 45, 24, 25, 14, 37, 30, 43, 11, 5, 15};

// (clip column, slot) of the 19 columns of a V1 clip expression basis.
constexpr int kVQFace3DClipColumnCount = 19;
constexpr int kVQFace3DClipToSlot[kVQFace3DClipColumnCount] = {0,  1,  3,  7,  11, 12, 17, 18, 21, 27,
                                                              32, 34, 35, 38, 39, 41, 46, 49, 50};

#endif  // NIMBO_3DFACELIB_FACEALGORITHMTABLES_H_
