#ifndef KRN_DEVICE_ARM_ACC_ARM_LAYER_NORM_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_LAYER_NORM_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_LAYER_NORM on float NCHW blobs: every group of the trailing
// `reduce_dims_size` dims brought to zero mean and unit variance (the mean,
// then the variance around it, the whole quads summed as quad_moments.h
// states and the rest plainly; a group whose float sums fall short of that,
// FloatStatisticsHold, in double as the CPU device computes it), then out =
// x * gamma + beta element-wise, gamma and beta (inputs 1 and 2) shared by all
// groups.
class ArmLayerNormLayerAcc : public ArmLayerAcc {
public:
    ~ArmLayerNormLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x1000 "Error: param is nil" without a LayerNormLayerParam; 0x1000
    // "Error: LayerNorm has invalid inputs" for fewer than three inputs,
    // `reduce_dims_size` outside [0, rank] or gamma or beta shorter than a
    // group; 0x6000 "Error: blob count is zero"; 0x4000 "Error:
    // ArmLayerNormLayerAcc layer acc dont support datatype" for a non-float
    // output. Nothing is written on failure.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_LAYER_NORM_LAYER_ACC_H_
