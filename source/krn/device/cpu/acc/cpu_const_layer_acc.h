#ifndef KRN_DEVICE_CPU_ACC_CPU_CONST_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_CONST_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Kinds that write values held in their resource.

// Fills the output with the resource's one-element `value`. Dims {0}: nothing
// to write, OK. 0x1000 "Error: param is nil" without the resource; 0x1000
// when `value` is not one element of the output's type; 0x3000
// "ConstantOfShape has invalid param or resource" for empty dims or an output
// without memory.
DECLARE_CPU_TENSOR_ACC(CpuConstantOfShapeLayerAcc);

// Copies the resource's `constant` bytes (output count x element size) into
// the output. Not registered: a network folds its constants instead. 0x1000
// "Error: param is nil" without the resource, 0x1000 when the buffer holds
// fewer bytes.
DECLARE_CPU_TENSOR_ACC(CpuConstLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CONST_LAYER_ACC_H_
