#ifndef KRN_DEVICE_ARM_ACC_ARM_TILE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_TILE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_REPEAT (tile) on plain float, int32 and int8 data: output element i
// is the input element at i's index taken modulo the input dims (aligned
// right). 0x1000 "Error: param is nil"; 0x4000 "ArmTileLayerAcc input has
// invalid data type"; 0x1000 "ArmTileLayerAcc has invalid dims" for an input
// of higher rank than the output.
class ArmTileLayerAcc : public ArmLayerAcc {
public:
    ~ArmTileLayerAcc() override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_TILE_LAYER_ACC_H_
