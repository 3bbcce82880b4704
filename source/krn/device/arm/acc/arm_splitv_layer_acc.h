#ifndef KRN_DEVICE_ARM_ACC_ARM_SPLITV_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_SPLITV_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_SPLITV on packed float data: output j takes its extent along the
// axis, after the earlier outputs' extents. Channel splits on block
// boundaries copy whole blocks; others rebuild blocks lane by lane with pad
// lanes 0. 0x1000 "ArmSplitVLayerAcc has invalid param, slices size != output
// blobs size" (also when the outputs' extents exceed the input's); 0x4000
// "Error: layer acc dont support datatype" for a non-float input.
class ArmSplitVLayerAcc : public ArmLayerAcc {
public:
    ~ArmSplitVLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_SPLITV_LAYER_ACC_H_
