#ifndef KRN_DEVICE_CPU_ACC_CPU_CONV_3D_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_CONV_3D_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_scaled_conv_layer_acc.h"

namespace krni {

// 3-D convolution on NCDHW data in float, bfloat16 and int8 (no zero points;
// ReLU is the only int8 activation) through the reference kernel.
class CpuConv3DLayerAcc : public CpuScaledConvLayerAcc {
public:
    CpuConv3DLayerAcc();
    ~CpuConv3DLayerAcc() override;

    // The layout check, then CheckConvShapes over three axes.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x3000 "data type not support in conv3d" for other data types.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CONV_3D_LAYER_ACC_H_
