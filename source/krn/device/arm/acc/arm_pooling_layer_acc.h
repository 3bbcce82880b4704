#ifndef KRN_DEVICE_ARM_ACC_ARM_POOLING_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_POOLING_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_POOLING: 2-D max (pool_type 0) and average (any other pool_type)
// pooling of float and bfloat16 NC4HW4 and int8 NHWC4 blobs, with the
// kernels, strides and the left and top pads the layer's shape inference
// settled. Cells outside the input are skipped; an average divides by the
// number of cells inside. Pad lanes are pooled like channels.
class ArmPoolingLayerAcc : public ArmLayerAcc {
public:
    ~ArmPoolingLayerAcc() override;

    // Base reshape, then the interior rectangle of the output whose windows
    // lie wholly inside the input. 0x1000 "Error: param is nil" without a
    // pooling param, 0x1000 "Error: PoolingLayerParam is invalid" for short
    // lists or a kernel or stride below 1, 0x3000 "arm pooling does not
    // support adaptive pooling" when is_adaptive is set.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // The types DoForward computes (float, bfloat16 and int8): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x1000 "Error: param is nil" without a pooling param, 0x3000 "Error:
    // arm pooling layer got unsupported data type" for a first input that is
    // neither float, bfloat16 nor int8.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: each lane pools only its own lane, and a window of zeros (or an
    // empty one) gives 0.
    bool KeepsPadLanesZero() const override;

private:
    // Output columns [corner_left, corner_right) and rows [corner_top,
    // corner_bottom) pool without bounds tests.
    int corner_left = 0;
    int corner_right = 0;
    int corner_top = 0;
    int corner_bottom = 0;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_POOLING_LAYER_ACC_H_
