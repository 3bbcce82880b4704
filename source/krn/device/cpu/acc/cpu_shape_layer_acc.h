#ifndef KRN_DEVICE_CPU_ACC_CPU_SHAPE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_SHAPE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Shape queries written as int32. Another output type: the log line "output
// blob of <Kind> Layer has wrong data type " and 0x6000 "output blob has wrong
// data type"; an output too small for the values: 0x1000.

// Input 0's dims, one per element.
DECLARE_CPU_TENSOR_ACC(CpuShapeLayerAcc);
// Input 0's element count as one value.
DECLARE_CPU_TENSOR_ACC(CpuSizeLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_SHAPE_LAYER_ACC_H_
