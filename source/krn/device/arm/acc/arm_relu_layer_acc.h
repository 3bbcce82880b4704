#ifndef KRN_DEVICE_ARM_ACC_ARM_RELU_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_RELU_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_RELU: max(0, x) per lane on float and bfloat16 NC4HW4 data (exact: a
// negative lane becomes 0, NaN and -0 stay) and on int8 NHWC4 bytes. Half
// and int32 inputs are refused with 0x3000 naming the data type.
class ArmReluLayerAcc : public ArmLayerAcc {
public:
    ~ArmReluLayerAcc() override;

protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: max(0, 0) is 0, lane by lane.
    bool KeepsPadLanesZero() const override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_RELU_LAYER_ACC_H_
