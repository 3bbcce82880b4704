#ifndef KRN_DEVICE_CPU_ACC_CPU_POOL_3D_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_POOL_3D_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// 3-D max or average pooling on NCDHW data (no adaptive form). 0x3000
// "Error: Pool3D layer only support NCDHW data format" when input or output
// is laid out otherwise; other failures and the checks of Reshape as
// CpuPoolLayerAcc.
class CpuPool3DLayerAcc : public CpuLayerAcc {
public:
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_POOL_3D_LAYER_ACC_H_
