#ifndef KRN_DEVICE_CPU_ACC_CPU_REORG_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_REORG_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Space to depth (`forward` false) or depth to space (true) by `stride` s on
// float NCHW data, in index order `mode` 0 or 1 (see NaiveReorg). 0x1000
// "Error: param is nil"; 0x4000 "Error: CpuReorgLayerAcc layer acc dont support
// datatype"; 0x1000 for another mode, s below 1, channels of the deeper
// tensor that s² does not divide, or input and output that do not match.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuReorgLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_REORG_LAYER_ACC_H_
