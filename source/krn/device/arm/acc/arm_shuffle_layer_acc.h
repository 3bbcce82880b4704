#ifndef KRN_DEVICE_ARM_ACC_ARM_SHUFFLE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_SHUFFLE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_SHUFFLE_CHANNEL on float NC4HW4 blobs: the channels seen as `group`
// rows of ch / group are transposed, so input channel g * (ch / group) + j
// becomes output channel j * group + g. Pad lanes come out 0.
class ArmShuffleLayerAcc : public ArmLayerAcc {
public:
    ~ArmShuffleLayerAcc() override;

protected:
    // 0x1000 "Error: param is nil" without a ShuffleLayerParam; 0x1000
    // "ArmShuffleLayerAcc has invalid group" for a group below 1 or not
    // dividing the channels (before any write); OK for an empty batch; 0x3000
    // "NO IMPLEMENT FOR int8/bfp16 shuffle, in todo list" for a non-float
    // output.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_SHUFFLE_LAYER_ACC_H_
