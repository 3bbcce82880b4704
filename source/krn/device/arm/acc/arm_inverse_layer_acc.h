#ifndef KRN_DEVICE_ARM_ACC_ARM_INVERSE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_INVERSE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_INVERSE: every 2 x 2 float matrix of the last two axes (row order
// a, b, c, d) becomes (d, -b, -c, a) / (ad - bc); singular matrices give
// IEEE infinities or NaN. 0x1000 "ArmInverseLayerAcc only support input dims
// >= 2"; 0x2001 "ArmInverseLayerAcc now only support inverse of matrix
// batchx2x2\n" and "ArmInverseLayerAcc now only support float data type\n".
class ArmInverseLayerAcc : public ArmLayerAcc {
public:
    ~ArmInverseLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_INVERSE_LAYER_ACC_H_
