#ifndef KRN_DEVICE_CPU_ACC_CPU_PRIOR_BOX_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_PRIOR_BOX_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Prior boxes of the feature map (input 0; input 1 gives the image size when
// the record does not) and their variances into float output 0. 0x4000
// "Error: PriorBoxLayerParam is empyt"; 0x3000 "datatype not support" for
// another output type; 0x1000 "PriorBox output does not match the record"
// when max_sizes is neither empty nor paired with min_sizes or the boxes the
// record makes do not fill output 0 exactly.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuPriorBoxLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_PRIOR_BOX_LAYER_ACC_H_
