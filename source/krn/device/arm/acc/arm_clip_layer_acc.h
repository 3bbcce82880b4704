#ifndef KRN_DEVICE_ARM_ACC_ARM_CLIP_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_CLIP_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_CLIP: bounded from above by max, then from below by min (min > max
// gives min), per lane on float data, the bounds read from the ClipLayerParam
// on every run; a NaN lane stays NaN. 0x4000 "Error:
// layer param is nil" without the record, 0x4000 for a non-float output.
class ArmClipLayerAcc : public ArmLayerAcc {
public:
    ~ArmClipLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_CLIP_LAYER_ACC_H_
