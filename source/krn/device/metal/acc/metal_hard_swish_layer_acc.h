#ifndef KRN_DEVICE_METAL_ACC_METAL_HARD_SWISH_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_HARD_SWISH_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Hard swish (173): x0 * clamp(alpha * x1 + beta, 0, 1) with x0 input 0 and
// x1 input 1 (input 0 again for a single input), each read by its broadcast
// code from the HardSwishLayerParam. "hard_swish" on the default grid with
// MetalHardSwishParams, rebuilt on every reshape.
class MetalHardSwishLayerAcc : public MetalLayerAcc {
public:
    ~MetalHardSwishLayerAcc() override;

protected:
    // 0x4000 "HardSwishLayerParam is nil" (logged) without the parameter;
    // 0x3000 "HardSwish broadcast type not supported" (logged) for a code the
    // record cannot describe (another than 0..5, or 4 or 5 of an operand with
    // a batch above 1); 0x3000 "MetalHardSwishLayerAcc: more than four dims
    // not supported" (logged): the record's widths are dim 3 alone. The
    // previous record is kept on a refusal.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Input 0 at 0, input 1 (or input 0 again) at 1, output 0 at 2, the
    // record at 3, the output's channel count at 4.
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_HARD_SWISH_LAYER_ACC_H_
