#ifndef KRN_DEVICE_ARM_ACC_ARM_SIGN_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_SIGN_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_SIGN: 1 for positive lanes, -1 for negative ones; 0, -0 and NaN are
// copied. 0x4000 "Error: layer acc dont support datatype" unless output 0 is
// float.
class ArmSignLayerAcc : public ArmLayerAcc {
public:
    ~ArmSignLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_SIGN_LAYER_ACC_H_
