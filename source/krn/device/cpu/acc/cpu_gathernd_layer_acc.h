#ifndef KRN_DEVICE_CPU_ACC_CPU_GATHERND_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_GATHERND_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// One element of input 0 per int32 index tuple of input 1 (the
// tuple's length is the data's rank), any element width. 0x1000 for a missing
// record, "GatherNDLayerParam has invalid param batch_dims" for batch_dims
// other than 0, "GatherNDLayerParam has invalid param indices_dims" for a
// tuple length other than the rank, and "GatherND indices are outside the
// data" (checked before the first write) for a coordinate outside its dim.
DECLARE_CPU_TENSOR_ACC(CpuGatherNDLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_GATHERND_LAYER_ACC_H_
