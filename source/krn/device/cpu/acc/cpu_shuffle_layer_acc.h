#ifndef KRN_DEVICE_CPU_ACC_CPU_SHUFFLE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_SHUFFLE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Channel shuffle between `group` groups: input channel a q + b (q = C /
// group) becomes output channel b group + a, whole planes of any element
// width. 0x4000 "Error: ShuffleLayerParam is nil"; 0x1000 for a group that
// does not divide the channels or an output of another size.
DECLARE_CPU_TENSOR_ACC(CpuShuffleLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_SHUFFLE_LAYER_ACC_H_
