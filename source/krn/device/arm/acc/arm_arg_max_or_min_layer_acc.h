#ifndef KRN_DEVICE_ARM_ACC_ARM_ARG_MAX_OR_MIN_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_ARG_MAX_OR_MIN_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_ARG_MAX_OR_MIN on plain data: per position outside the axis, the
// first index of the largest (mode != 0) or smallest (mode 0) float along it,
// as int32. A NaN never wins. 0x1000 "Error: param is nil"; 0x4000 "Error:
// layer acc dont support datatype" for a non-float input or non-int32 output.
class ArmArgMaxOrMinLayerAcc : public ArmLayerAcc {
public:
    ~ArmArgMaxOrMinLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_ARG_MAX_OR_MIN_LAYER_ACC_H_
