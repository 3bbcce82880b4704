#ifndef KRN_DEVICE_ARM_ACC_ARM_SOFTMAX_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_SOFTMAX_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"

namespace krni {

// LAYER_SOFTMAX: exp(x - max) / sum(exp(x - max)) along the param's axis
// (negative counts from the end), float and bfloat16
// (computed in float, truncated on store), NCHW or NC4HW4; a packed output's
// pad lanes are 0. Scratch comes from workspace slots 0 to 3.
class ArmSoftmaxLayerAcc : public ArmLayerAcc {
public:
    ~ArmSoftmaxLayerAcc() override;

    // Refuses the axis as DoForward does, so that an instance whose softmax
    // names the batch dim is refused when it is made or reshaped rather than
    // at every Forward (the CPU device computes that axis).
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // The types DoForward computes (float and bfloat16): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x1000 "Error: param is nil"; 0x1000 "softmax axis is invalid"
    // outside -rank .. rank - 1 (the layer refuses that first); 0x3000 "ARM
    // Softmax not support axis = 0" for an axis naming dim 0; 0x3000
    // "ARM Softmax: <type> is not supported" (ArmDataTypeRefused) for a type
    // other than float or bfloat16, or an output of another type.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // The axis normalised against the dims' rank, or the refusals above.
    static Status AxisOf(const SoftmaxLayerParam& param, const DimsVector& dims, int* axis);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_SOFTMAX_LAYER_ACC_H_
