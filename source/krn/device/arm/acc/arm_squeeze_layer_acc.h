#ifndef KRN_DEVICE_ARM_ACC_ARM_SQUEEZE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_SQUEEZE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_SQUEEZE and LAYER_UNSQUEEZE on plain data: the elements stay in
// order, so input 0 is copied to output 0 (count(output dims) elements of
// the output's type) unless both share memory. Never fails.
class ArmSqueezeLayerAcc : public ArmLayerAcc {
public:
    ~ArmSqueezeLayerAcc() override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

class ArmUnsqueezeLayerAcc : public ArmLayerAcc {
public:
    ~ArmUnsqueezeLayerAcc() override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_SQUEEZE_LAYER_ACC_H_
