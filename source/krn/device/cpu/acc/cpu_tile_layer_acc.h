#ifndef KRN_DEVICE_CPU_ACC_CPU_TILE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_TILE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Repeats input 0 along every axis: output element at index o is the input
// element at o modulo the input dims (aligned at the right). Float, int32 and
// half. InferRuntimeOutputShape takes the repeats from an int32 input 1 (0x1000
// "TileLayer input(reps) has invalid data type" otherwise). 0x1000 "Error:
// param is nil" without the record; 0x4000 "CpuTileLayerAcc input has invalid
// data type"; 0x1000 for an input of higher rank than the output or empty.
DECLARE_CPU_RUNTIME_SHAPE_ACC(CpuTileLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_TILE_LAYER_ACC_H_
