#ifndef KRN_DEVICE_METAL_ACC_METAL_REORG_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_REORG_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Reorg (131) on NC4HW4 halves: "reorg_forward_common" when the
// ReorgLayerParam's forward flag is set (channels into space), else
// "reorg_backward_common" (space into channels), with MetalReorgParams and the
// base bindings, on the separate default grid of output 0.
class MetalReorgLayerAcc : public MetalLayerAcc {
public:
    ~MetalReorgLayerAcc() override;

protected:
    // 0x1000 "Error: layer param is nil" without a ReorgLayerParam; 0x1000
    // "Error: reorg mode is not supported" for a mode other than 0 or 1.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_REORG_LAYER_ACC_H_
