#ifndef KRN_DEVICE_CPU_ACC_CPU_GATHER_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_GATHER_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Slices of the data along `axis` picked by indices (negative count from the
// end), any element width. Data and indices come from the resource (int32
// indices) when the record says so, else from input 0 and the last input
// (int8, int32 or int64 indices, read by value). 0x1000 "Error: param is nil"
// without the record; 0x1000 "Gather indices must be whole numbers" for an
// index input of another type; 0x4000 "Gather resource is invalid" when a
// resource operand is missing or short; every index is
// checked before anything is written: one outside the axis gives 0x4000
// "CpuGatherLayerAcc::Forward invalid slice_index".
DECLARE_CPU_TENSOR_ACC(CpuGatherLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_GATHER_LAYER_ACC_H_
