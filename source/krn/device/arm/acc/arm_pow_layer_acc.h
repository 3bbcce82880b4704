#ifndef KRN_DEVICE_ARM_ACC_ARM_POW_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_POW_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_POWER: (scale * x + shift) ^ exponent per lane on float data, the
// PowLayerParam read on every run. An exponent within 2^-23 of an integer k
// multiplies |k| times (1 / v for k < 0; every lane 1 for k = 0, the input
// unread); any other exponent takes powf and warns once per acceleration
// when a real (non-pad) lane's base is zero or below. 0x1000 "Error: param is
// nil" without the record, 0x4000 unless output 0 is float.
class ArmPowLayerAcc : public ArmLayerAcc {
public:
    ~ArmPowLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // The non-positive-base warning was written.
    bool pow_warned_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_POW_LAYER_ACC_H_
