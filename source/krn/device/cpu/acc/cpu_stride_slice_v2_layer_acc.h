#ifndef KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_V2_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_V2_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Strided slice of the listed axes as StrideSliceV2Walk reads them (the
// record is left as it is, so a negative axis counts afresh at every rank),
// the other axes copied whole; elements move at their type's width.
// InferRuntimeOutputShape takes begins from an int32 input 1 and ends from an
// int32 input 2. A slice whose extent comes out empty fails in a normal run
// and passes, copying nothing, in the folding run. 0x4000 "Error:
// StrideSliceLayerParam is nil"; 0x1000 "StrideSliceV2Layer param is invalid"
// for a zero stride or a slice that leaves the input, before any write.
DECLARE_CPU_RUNTIME_SHAPE_ACC(CpuStrideSliceV2LayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_V2_LAYER_ACC_H_
