#ifndef KRN_DEVICE_CPU_ACC_CPU_CONV_1D_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_CONV_1D_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_scaled_conv_layer_acc.h"

namespace krni {

// 1-D convolution on (N, C, L) float data through the reference kernel; an
// int8 output initialises but does not run.
class CpuConv1DLayerAcc : public CpuScaledConvLayerAcc {
public:
    CpuConv1DLayerAcc();
    ~CpuConv1DLayerAcc() override;

    // Float, which Forward computes: the layer refuses others (quantised
    // int8) when the instance is made.
    bool ComputesDataType(DataType data_type) override { return data_type == DATA_TYPE_FLOAT; }

    // CheckConvShapes over one axis.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Float only: 0x3000 "data type not support in conv" for any other output
    // or input type; 0x4000 "Error: ConvLayerParam or ConvLayerResource is
    // empty" without the records.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CONV_1D_LAYER_ACC_H_
