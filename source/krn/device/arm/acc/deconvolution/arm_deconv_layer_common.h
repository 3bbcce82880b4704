#ifndef KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_COMMON_H_
#define KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_COMMON_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"

namespace krni {

// General deconvolution over NC4HW4 float or bfloat16 blobs: every input
// pixel scatters packed 4x4 weight blocks into a zero-filled column buffer
// (the output plus its pads, in the shared workspace), which is then cropped
// into the output. Any group count, stride, dilation and pads. Arithmetic is
// float; the bias, activation and post function are the base's.
class ArmDeconvLayerCommon : public ArmConvLayerCommon {
public:
    ~ArmDeconvLayerCommon() override;

    // Always true: the class of last resort.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

protected:
    // 0x3000 naming the data type for a data type other than float or
    // bfloat16; 0x6000 "arm workspace allocation failed" without workspace.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // GOHWI16 packing of the GIOHW float filter, once. 0x1000 "Error: param is
    // nil" without records or filter data; a filter other than float logs
    // "Error: DataType %d not support" and gives 0x4000 "conv_res DataType is
    // not supported" (an int8 filter has no float packing to give).
    Status allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    Status ExecFloat(const float* input, float* output, const std::vector<Blob*>& inputs,
                     const std::vector<Blob*>& outputs, char* workspace);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_COMMON_H_
