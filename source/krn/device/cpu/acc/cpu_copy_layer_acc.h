#ifndef KRN_DEVICE_CPU_ACC_CPU_COPY_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_COPY_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Kinds that only relabel the dims: the output gets the input's elements in
// the same order (nothing is copied when it shares the input's memory). Input
// and output must hold the same count, else 0x1000.

// 0x4000 "Error: FlattenLayerParam is nil" without its record.
DECLARE_CPU_TENSOR_ACC(CpuFlattenLayerAcc);
DECLARE_CPU_TENSOR_ACC(CpuSqueezeLayerAcc);
DECLARE_CPU_TENSOR_ACC(CpuUnsqueezeLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_COPY_LAYER_ACC_H_
