#ifndef KRN_DEVICE_CPU_ACC_CPU_EXPAND_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_EXPAND_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Broadcast copy of input 0 to the output dims (aligned at the right), any
// element width. InferRuntimeOutputShape takes the shape from input 1 when
// it holds values (ReadIndexValues). Dims the
// layer's expand rule refuses give 0x1000 "expand param dims error", in the
// folding run and in Forward alike.
DECLARE_CPU_RUNTIME_SHAPE_ACC(CpuExpandLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_EXPAND_LAYER_ACC_H_
