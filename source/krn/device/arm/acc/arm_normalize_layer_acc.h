#ifndef KRN_DEVICE_ARM_ACC_ARM_NORMALIZE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_NORMALIZE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_NORMALIZE on float NC4HW4 blobs: every pixel's channel vector divided
// by its norm over the real channels: p 1 the sum of magnitudes, p 2 the
// Euclidean norm (at least epsilon), p INT_MAX the largest and p INT_MIN the
// smallest channel value; a norm whose float sum falls short of the rule
// (FloatStatisticsHold) is taken in double, as the CPU device takes it. Pad
// lanes are divided like channels, then set to 0 by the base Forward.
// Scratch: workspace slot 0.
class ArmNormalizeLayerAcc : public ArmLayerAcc {
public:
    ~ArmNormalizeLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x3000 without an input ("Error: invalid inputs count" logged); 0x1000
    // "Error: param is nil"; 0x5000 "Error: layer param is not supported now"
    // unless across_spatial 0, axis 1 and a p above; 0x4000 "Error: layer acc
    // dont support datatype" for a non-float output.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_NORMALIZE_LAYER_ACC_H_
