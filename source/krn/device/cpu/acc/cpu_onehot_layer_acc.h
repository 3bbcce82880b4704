#ifndef KRN_DEVICE_CPU_ACC_CPU_ONEHOT_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_ONEHOT_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// One-hot expansion of int32 indices into a float output with a new axis of
// `depth` at `axis` (negative counts from the end, -1 appends): every element
// `value_off`, the one at each index `value_on`. An index in [-depth, -1]
// counts from the end; any other outside [0, depth) leaves its row off.
// InferRuntimeOutputShape takes the depth (int32 input 1) where it holds
// values, and then the off/on values (float input 2) where they do. 0x1000
// "Error: param is nil"; 0x4000 "OneHot input indices must be INT" / "OneHot
// only supports output with FLOAT"; 0x1000 for an output of another size.
DECLARE_CPU_RUNTIME_SHAPE_ACC(CpuOneHotLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_ONEHOT_LAYER_ACC_H_
