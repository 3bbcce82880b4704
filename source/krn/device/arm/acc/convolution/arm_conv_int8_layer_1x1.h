#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_1X1_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_1X1_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"

namespace krni {

// Int8 1x1 convolution with unit strides and no pads: one matrix product of
// the NHWC4 input pixels, read in place, with blocks of 8 output channels
// (ComputeQ8Gemm). Requantisation, fused add and activation are the common
// class's.
class ArmConvInt8Layer1x1 : public ArmConvInt8LayerCommon {
public:
    ~ArmConvInt8Layer1x1() override;

    // Group 1, a 1x1 kernel, strides 1, all pads 0, at most 32 input channels
    // and more input pixels than output channels.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // Base Init, the N8 blocks, the scales and the fusion settings; the first
    // failure is returned (the common class's codes and texts).
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // 0x1000 "Error: param is nil" for missing records or before Init.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The N8 blocks with K = input channels, rebuilt on every call.
    virtual Status allocateBufferWeightBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_1X1_H_
