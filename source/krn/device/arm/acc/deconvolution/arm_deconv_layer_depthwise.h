#ifndef KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_DEPTHWISE_H_
#define KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_DEPTHWISE_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_layer_depthwise.h"

namespace krni {

// Deconvolution with one channel per group: each input pixel of a channel
// quad adds its kernel-weighted values into the output window it covers.
// Pixels whose window leaves the output are clipped one by one; the centre
// runs the unclipped kernel row by row. Weight packing, bias and post
// function are the depthwise convolution's. Uses no workspace.
class ArmDeconvLayerDepthwise : public ArmConvLayerDepthwise {
public:
    ~ArmDeconvLayerDepthwise() override;

    // group equals the channel count of the first input and of the first output.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

protected:
    // 0x1000 "Error: param is nil" without a conv param; 0x3000 naming the
    // data type for data other than float or bfloat16.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    template <typename T>
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_DEPTHWISE_H_
