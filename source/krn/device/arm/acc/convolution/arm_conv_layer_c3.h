#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_C3_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_C3_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"

namespace krni {

// Convolution of a three-channel input with group 1 (the first layer of an
// image network), any kernel, stride, pads and dilation: per output row a
// zero-filled window of the kh input rows it needs, then a sliding row
// kernel with 12 weights per tap for each block of 4 output channels. Float
// rows take bias, ReLU and ReLU6 as they are stored (Swish in a pass after);
// bfloat16 ones take the common post pass.
class ArmConvLayerC3 : public ArmConvLayerCommon {
public:
    ~ArmConvLayerC3() override;

    // Three input channels and group 1.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

protected:
    // Float or bfloat16; 0x3000 naming the data type otherwise.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // OHW12 weights (12 per tap per block of 4 output channels) in a zeroed
    // buffer of 16 per tap.
    Status allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    template <typename T>
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

// The C3 row kernels by element type (GemmFloatSlidewC3, GemmBfp16SlidewC3),
// arguments passed through unchanged.
void GemmSlidewC3(float* dst, const float* src, const float* weight, long width, long src_w_step, long fw, long fh,
                  long dilate_x_step, long dilate_y_step);
void GemmSlidewC3(bfp16_struct* dst, const bfp16_struct* src, const float* weight, long width, long src_w_step, long fw,
                  long fh, long dilate_x_step, long dilate_y_step);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_C3_H_
