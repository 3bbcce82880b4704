#ifndef KRN_DEVICE_ARM_ACC_ARM_CAST_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_CAST_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_CAST between blobs of one format: copies float, int32 and bfloat16,
// converts float <-> int32 (whole blocks of four in NC4HW4; the base Forward
// zeroes the pad lanes after it). Float to int32 truncates toward zero,
// saturates at the int32 range and gives 0 for NaN.
class ArmCastLayerAcc : public ArmLayerAcc {
public:
    ~ArmCastLayerAcc() override;

protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_CAST_LAYER_ACC_H_
