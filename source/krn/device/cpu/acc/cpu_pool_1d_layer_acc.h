#ifndef KRN_DEVICE_CPU_ACC_CPU_POOL_1D_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_POOL_1D_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// 1-D pooling on (N, C, L): the 2-D kernels on (N, C, L, 1), the length
// running along the height. Data types, failures and the checks of Reshape
// as CpuPoolLayerAcc.
class CpuPool1DLayerAcc : public CpuLayerAcc {
public:
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_POOL_1D_LAYER_ACC_H_
