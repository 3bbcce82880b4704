#ifndef KRN_DEVICE_ARM_ACC_ARM_SIGNED_MUL_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_SIGNED_MUL_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_SIGNED_MUL on float and bfloat16 NC4HW4 data, per batch image: every
// element becomes (1 + beta) / gamma above alpha, (beta - 1) / gamma below it
// and about beta / gamma at alpha or NaN; then every channel is multiplied by
// channel 0's value at the same position (channel 0 ends squared). Bfloat16
// is truncated after each phase. 0x3000 naming the data type for other types,
// 0x4000 "Error: SignedMulLayerParam is nil" without the record.
class ArmSignedMulLayerAcc : public ArmLayerAcc {
public:
    ~ArmSignedMulLayerAcc() override;

protected:
    // The types DoForward computes (float and bfloat16): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    template <typename T>
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_SIGNED_MUL_LAYER_ACC_H_
