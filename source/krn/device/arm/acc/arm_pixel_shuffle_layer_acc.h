#ifndef KRN_DEVICE_ARM_ACC_ARM_PIXEL_SHUFFLE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_PIXEL_SHUFFLE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_PIXEL_SHUFFLE (depth to space) on float and bfloat16 NC4HW4 blobs:
// out(n, c, h*r + i, w*r + j) = in(n, c*r*r + i*r + j, h, w). Factor 1
// copies (pad lanes included); larger factors leave pad lanes 0. Scratch:
// workspace slot 0.
class ArmPixelShuffleLayerAcc : public ArmLayerAcc {
public:
    ~ArmPixelShuffleLayerAcc() override;

protected:
    // The types DoForward computes (float and bfloat16): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x4000 "Error: layer acc dont support datatype"; 0x1000 "Error: param is
    // nil"; 0x1000 "pixel shuffle upscale factor not support" for r <= 0;
    // 0x1000 "Error: pixel shuffle input and output dims differ" when the
    // output is not the input rearranged by r.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_PIXEL_SHUFFLE_LAYER_ACC_H_
