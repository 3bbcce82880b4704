#ifndef KRN_DEVICE_CPU_ACC_CPU_HISTOGRAM_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_HISTOGRAM_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Counts the int32 values of input 0 into int32 bins (the output's element
// count): bin v counts the elements equal to v. 0x4000 "Error:
// CpuHistogramLayerAcc layer acc dont support datatype" for other types;
// 0x1000 for a value outside 0 .. bins - 1, before anything is written.
DECLARE_CPU_TENSOR_ACC(CpuHistogramLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_HISTOGRAM_LAYER_ACC_H_
