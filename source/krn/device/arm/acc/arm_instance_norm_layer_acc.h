#ifndef KRN_DEVICE_ARM_ACC_ARM_INSTANCE_NORM_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_INSTANCE_NORM_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_INST_BATCH_NORM on float NC4HW4 blobs: every channel of every batch
// item brought to zero mean and unit variance over its pixels (the mean, then
// the variance around it in a second pass, summed as quad_moments.h states,
// the record's epsilon added to it), then scaled and shifted by the
// resource's per-channel constants: (x - mean) * scale / sqrt(var + eps) +
// bias; a channel whose float sums fall short of that (FloatStatisticsHold)
// in double, as the CPU device computes it. Pad lanes come out 0. Scratch:
// workspace slots 0 and 1.
class ArmInstanceNormLayerAcc : public ArmLayerAcc {
public:
    ~ArmInstanceNormLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x4000 "Error: layer acc dont support datatype" (logged) for a
    // non-float input, else Exec.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // 0x1000 "Error: param is nil" without an InstanceNormLayerParam; 0x4000
    // "Error: layer resource is nil" without an instance-norm resource; 0x1000 "Error: instance norm constants do not match channels"
    // for fewer scales (or biases, when present) than channels.
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_INSTANCE_NORM_LAYER_ACC_H_
