#ifndef KRN_DEVICE_METAL_ACC_METAL_HARD_SIGMOID_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_HARD_SIGMOID_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/acc/metal_unary_layer_acc.h"

namespace krni {

// Hard sigmoid (172), a member of the one-operand family: "hard_sigmoid"
// computes clamp(alpha * x + beta, 0, 1) from MetalHardSigmoidParams, rebuilt
// on every reshape from output 0 and the HardSigmoidLayerParam.
class MetalHardSigmoidLayerAcc : public MetalUnaryLayerAcc {
public:
    ~MetalHardSigmoidLayerAcc() override;

protected:
    // min_x = -beta / alpha and max_x = (1 - beta) / alpha stored as computed
    // (infinite or NaN for alpha 0). 0x4000 "HardSigmoidLayerParam is nil"
    // without a HardSigmoidLayerParam, the previous record kept.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_HARD_SIGMOID_LAYER_ACC_H_
