#ifndef KRN_DEVICE_CPU_ACC_CPU_SCATTER_ND_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_SCATTER_ND_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Output = float data (input 0) with the slice addressed by each index tuple
// (the last indices extent k gives the tuple length) replaced by the next
// slice of the updates. Indices as for Scatter (input 1 with three inputs,
// else the resource). 0x1000 for operands ScatterNDRefusal refuses (the
// layer's shape step refuses them first) and for a tuple outside the data
// ("Error: ScatterND indices are outside the data"), 0x4000 for other data
// types; all before any write.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuScatterNDLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_SCATTER_ND_LAYER_ACC_H_
