#ifndef KRN_DEVICE_CPU_ACC_CPU_NON_MAX_SUPPRESSION_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_NON_MAX_SUPPRESSION_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// ONNX-style non-maximum suppression of boxes (input 0) by scores (input 1):
// int32 triples (batch, class, box) into output 0, dims (count, 3). The kernel
// writes at most the rows the layer planned for these input dims. 0x1000
// "Error: param is nil"; the capacity function's status for inputs it
// cannot read.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuNonMaxSuppressionLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_NON_MAX_SUPPRESSION_LAYER_ACC_H_
