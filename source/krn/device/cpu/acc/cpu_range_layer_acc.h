#ifndef KRN_DEVICE_CPU_ACC_CPU_RANGE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_RANGE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// start, start + delta, ... filling output 0 (float or int32). With three
// inputs InferRuntimeOutputShape takes start, limit and delta from them (one
// float or int32 element each, all of one type) and sizes the output by
// DimsFunctionUtils::Range. 0x1000 "Error: param is nil"; 0x1000 for inputs of
// another or mixed type and for a delta of 0; 0x6000 "output blob has wrong
// data type" for another output type.
DECLARE_CPU_RUNTIME_SHAPE_ACC(CpuRagneLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_RANGE_LAYER_ACC_H_
