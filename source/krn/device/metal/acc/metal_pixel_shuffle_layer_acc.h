#ifndef KRN_DEVICE_METAL_ACC_METAL_PIXEL_SHUFFLE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_PIXEL_SHUFFLE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Pixel shuffle (303) on NC4HW4 halves: "pixel_shuffle_common" with
// MetalPixelShuffleParams and the base bindings, on the separate default grid
// of output 0.
class MetalPixelShuffleLayerAcc : public MetalLayerAcc {
public:
    ~MetalPixelShuffleLayerAcc() override;

protected:
    // 0x1000 "Error: layer param is nil" without a PixelShuffleLayerParam;
    // 0x1000 "Error: MetalPixelShuffleLayerAcc needs 4-dim blobs" for another
    // rank (the record has no room for more dims).
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_PIXEL_SHUFFLE_LAYER_ACC_H_
