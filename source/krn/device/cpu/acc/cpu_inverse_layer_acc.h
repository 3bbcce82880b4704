#ifndef KRN_DEVICE_CPU_ACC_CPU_INVERSE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_INVERSE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Inverses of a batch of float 2 x 2 matrices (the last two dims); a zero
// determinant gives infinities or NaNs. 0x1000 "CpuInverseLayerAcc has invalid
// input dims" below rank 2, 0x1000 "CpuInverseLayerAcc now only support
// inverse of matrix batchx2x2" for other sizes, 0x4000 for non-float data.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuInverseLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_INVERSE_LAYER_ACC_H_
