#ifndef KRN_DEVICE_ARM_ACC_ARM_GRID_SAMPLE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_GRID_SAMPLE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_GRIDSAMPLE: samples the float feature map (input 0, NCHW or NC4HW4)
// at the (x, y) pairs of the grid (input 1, N x oh x ow x 2, -1 and +1 the
// outer edges of the first and last pixel) with bilinear weights and zero
// padding; a tap outside the map, or a coordinate that is not a number,
// contributes 0. A packed grid is unpacked per batch item into workspace
// slot 0.
class ArmGridSampleLayerAcc : public ArmLayerAcc {
public:
    ~ArmGridSampleLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x4000 "ARM GridSample: <reason>" for what GridSampleRefusal refuses
    // (the layer's shape step refuses it first); 0x4000 "Error: Arm layer
    // acc don't support datatype\n" for non-float data; 0x1000 "Error: grid
    // sample inputs do not fit the output" for an output of other dims.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_GRID_SAMPLE_LAYER_ACC_H_
