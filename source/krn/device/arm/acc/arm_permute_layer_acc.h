#ifndef KRN_DEVICE_ARM_ACC_ARM_PERMUTE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_PERMUTE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_nchw_layer_acc.h"

namespace krni {

// LAYER_PERMUTE: output axis k is input axis orders[k]. Plain float and int32
// data directly; packed float and int32 data through the NCHW bridge (output
// pad lanes 0). 0x1000 "Error: param is nil", "Arm permute layer got wrong
// dtype" (other types).
class ArmPermuteLayerAcc : public ArmNchwLayerAcc {
public:
    ~ArmPermuteLayerAcc() override;

protected:
    // Float and int32, which DoForward moves.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // The source steps of the last dims and orders seen, and the odometer's
    // scratch: a forward on unchanged shapes allocates nothing.
    DimsVector steps_in_dims_, steps_out_dims_;
    std::vector<int> steps_orders_;
    std::vector<int64_t> steps_;
    std::vector<int> index_;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_PERMUTE_LAYER_ACC_H_
