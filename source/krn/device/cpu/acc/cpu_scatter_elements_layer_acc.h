#ifndef KRN_DEVICE_CPU_ACC_CPU_SCATTER_ELEMENTS_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_SCATTER_ELEMENTS_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Output = float data (input 0) with each float update (input 2) written
// along `axis` (negative counts from the end) at its int32 index (input 1;
// negative counts from the end): `op` 0 replaces, any other value adds.
// 0x1000 "Error: param is nil" without the record or three inputs; 0x4000
// for other data types; 0x1000 for what ScatterRefusal refuses (the layer's
// shape step refuses it first), or an index outside its axis — before any
// write.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuScatterElementsLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_SCATTER_ELEMENTS_LAYER_ACC_H_
