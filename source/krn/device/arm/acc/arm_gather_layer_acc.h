#ifndef KRN_DEVICE_ARM_ACC_ARM_GATHER_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_GATHER_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_GATHER on plain data of any element type: for each outer position
// and each index, one slice of the data along the axis, byte for byte. The
// data comes from input 0 or the resource, the indices from the last input
// (int8, int32 or int64, read by value) or the resource (int32). 0x1000
// "Error: param is nil"; 0x4000 "Gather resource is invalid" for a missing
// or short resource buffer; 0x1000 "Gather indices must be whole numbers";
// 0x4000 "ArmGatherLayerAcc::Forward
// invalid slice_index" for an index outside [0, extent), the slices before
// it already copied.
class ArmGatherLayerAcc : public ArmLayerAcc {
public:
    ~ArmGatherLayerAcc() override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: constant data is read as the model holds it (plain, of its own
    // data type), not in the type of the indices.
    bool UseNaiveConstantBlobs() override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_GATHER_LAYER_ACC_H_
