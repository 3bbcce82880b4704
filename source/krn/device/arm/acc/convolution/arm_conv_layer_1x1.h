#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_1X1_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_1X1_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"

namespace krni {

// 1x1 convolution as one matrix product per batch item with bias and the
// fused activation applied as the product stores. Float layers pack the
// weights once into panels of four output blocks and read the NC4HW4 input
// as it is (GemmFloatPanels); bfloat16 layers keep the common GOIHW16 tiles
// and the repacked product. Strided or padded layers first gather the
// sampled pixels into a dense copy in the workspace.
class ArmConvLayer1x1 : public ArmConvLayerCommon {
public:
    ~ArmConvLayer1x1() override;

    // A 1x1 kernel, group 1 and output channels a multiple of 4.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

protected:
    // Float or bfloat16; 0x3000 naming the data type otherwise, and 0x3000
    // "convolution weights packed for another data type" for a data type
    // other than the one Init packed for (panels for float).
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    template <typename T>
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_1X1_H_
