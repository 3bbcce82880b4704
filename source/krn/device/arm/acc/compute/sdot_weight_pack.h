#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_SDOT_WEIGHT_PACK_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_SDOT_WEIGHT_PACK_H_

#include <cstdint>

// Int8 weight layouts for kernels on a four-byte dot product: every four
// consecutive bytes feed one 32-bit lane.

namespace krni {

// 3x3 depthwise weights (oc kernels of 9, row-major) into groups of (rows 0,
// 1, 2 of one column, 0): blocks of 8 channels (96 bytes, group (col, j) at
// col*32 + j*4), then one block of 4 (48 bytes, col*16 + j*4) when ceil(oc/4)
// is odd. Writes up4(oc)*12 bytes; channels past oc are zero.
void PackSDOTDW3X3INT8Weight(const int8_t* src, int8_t* dst, int oc);

// Matrix-vector weights (o, i, s) at (o*ic + i)*k + s into blocks of 16
// output channels (byte s*IC4*64 + q*64 + j*4 + l), then blocks of 4 up to
// up4(oc) (s*IC4*16 + q*16 + j*4 + l), IC4 = ceil(ic/4). Input lanes past ic
// and output channels past oc are not written: clear dst first.
void PackSDOTINT8WeightGemv(const int8_t* src, int8_t* dst, int oc, int ic, int k);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_SDOT_WEIGHT_PACK_H_
