#ifndef KRN_DEVICE_ARM_ACC_ARM_REORG_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_REORG_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_nchw_layer_acc.h"

namespace krni {

// LAYER_REORG through the NCHW bridge (forward moves channels into space).
// 0x1000 "Error: param is nil"; 0x1000 "Error: reorg mode is not supported"
// for a mode outside {0, 1}; 0x3000 "NO IMPLEMENT FOR int8/bfp16 shuffle, in
// todo list" for a non-float input; 0x1000 "Error: reorg stride or dims are
// invalid" when the dims do not match the stride.
class ArmReorgLayerAcc : public ArmNchwLayerAcc {
public:
    ~ArmReorgLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_REORG_LAYER_ACC_H_
