#ifndef KRN_DEVICE_ARM_ACC_ARM_EXPAND_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_EXPAND_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_EXPAND on plain float, int32 and bfloat16 data: input 0 broadcast
// (aligned right, extents of 1 repeated) to output 0's dims, of any rank.
// 0x4000 "blob type is unsupported"; 0x1000 "expand param dims error" for an
// input of more dims than the output.
class ArmExpandLayerAcc : public ArmLayerAcc {
public:
    ~ArmExpandLayerAcc() override;

    // With two inputs, the int32 data of the second becomes the record's
    // shape and output 0 gets the broadcast dims. 0x1000 "Error: param is
    // nil", "Error: expand shape input must be int32", "expand param dims
    // error" (an input extent neither 1 nor the new extent; nothing changes).
    Status InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_EXPAND_LAYER_ACC_H_
