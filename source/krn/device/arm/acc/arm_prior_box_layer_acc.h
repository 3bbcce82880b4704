#ifndef KRN_DEVICE_ARM_ACC_ARM_PRIOR_BOX_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_PRIOR_BOX_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_nchw_layer_acc.h"

namespace krni {

// LAYER_PRIOR_BOX through the NCHW bridge: the generated boxes and variances
// packed into output 0 (only the inputs' dims are read). 0x1000 "Error: param
// is nil"; 0x3000 "NO IMPLEMENT data type" for a non-float output; 0x1000
// "PriorBox output does not match the record" when the generator's list is
// not output 0's element count.
class ArmPriorBoxLayerAcc : public ArmNchwLayerAcc {
public:
    ~ArmPriorBoxLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_PRIOR_BOX_LAYER_ACC_H_
