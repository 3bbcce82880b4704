#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_DEPTHWISE_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_DEPTHWISE_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"

namespace krni {

// Depthwise convolution (group = input = output channels), any kernel,
// stride, pads and dilation: an inner rectangle of complete windows runs the
// region kernel without bounds tests, the four border strips go one pixel at
// a time through a clipped window. Bias and activation by the common post
// function, block by block while the block is still in the cache.
class ArmConvLayerDepthwise : public ArmConvLayerCommon {
public:
    ~ArmConvLayerDepthwise() override;

    // Group equal to the input and the output channel counts.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

protected:
    // Float or bfloat16; 0x3000 naming the data type otherwise.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: each lane reads only its own lane, and the weights and bias past
    // the channels are 0 (the stride-1 and deconvolution classes alike).
    bool KeepsPadLanesZero() const override;
    // The float filter in blocks of 4 channels, (c/4, ky, kx, c%4), zero for
    // padding channels. Another filter type: 0x4000 "conv_res DataType is not
    // supported", nothing packed.
    Status allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // The general execution, also the stride-1 class's path for shapes its
    // row ring cannot stream.
    template <typename T>
    Status ExecGeneral(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_DEPTHWISE_H_
