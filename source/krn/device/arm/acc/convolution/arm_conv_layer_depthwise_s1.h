#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_DEPTHWISE_S1_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_DEPTHWISE_S1_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_layer_depthwise.h"

namespace krni {

// Stride-1 depthwise convolution with a square 3x3 or 5x5 kernel and no
// dilation: each channel block streams its input rows once through a ring of
// kh row buffers whose zero ends are the horizontal pads, and a sliding
// row kernel computes one output row per input row; the common post function
// adds bias and activation to each row as it is made.
class ArmConvLayerDepthwiseS1 : public ArmConvLayerDepthwise {
public:
    // One output row of one block from kh row pointers (top first).
    typedef void (*SlideFunc)(void* dst, const void* const* rows, const float* weight, long width);

    ~ArmConvLayerDepthwiseS1() override;

    // Depthwise, kernel width = height = 3 or 5, dilation (1, 1), stride (1, 1).
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // The base Reshape, then the row kernel for the input's data type and the
    // kernel height; another data type or height gives 0x3000 with an empty
    // message and keeps the kernel as it was.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // 0x3000 "Error: ConvDw slide func is nil" before a Reshape. Shapes whose
    // ring would read past the input or write past the output (short inputs,
    // a top pad of kh or more, pads larger than the output, negative pads)
    // run the general depthwise path.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    template <typename T>
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    SlideFunc slide_func_ = nullptr;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_DEPTHWISE_S1_H_
