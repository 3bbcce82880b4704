#ifndef KRN_DEVICE_CPU_ACC_CPU_PERMUTE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_PERMUTE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Transpose by `orders`: output axis j is input axis orders[j]. Elements move
// at their type's width (1, 2, 4 or 8 bytes). 0x4000 "Error: PermuteLayerParam
// is empyt" without its record; 0x1000 when `orders` is no permutation of the
// input's axes or the output dims are not the permuted input dims.
DECLARE_CPU_TENSOR_ACC(CpuPermuteLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_PERMUTE_LAYER_ACC_H_
