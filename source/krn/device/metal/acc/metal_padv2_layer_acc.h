#ifndef KRN_DEVICE_METAL_ACC_METAL_PADV2_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_PADV2_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/acc/metal_pad_layer_acc.h"

namespace krni {

// PadV2 (layer type 316): Pad's record, kernels and forward pass, with the
// list holding the begins of N, C, H, W, then their ends (eight entries; the
// batch pads must be 0). Constant inputs (pads given as input 1) stay host
// blobs.
class MetalPadV2LayerAcc : public MetalPadLayerAcc {
public:
    ~MetalPadV2LayerAcc() override;

protected:
    // "padv2_reflect_common", "padv2_const_channel4" or "padv2_const_common":
    // nothing dispatches these; Forward dispatches Pad's kernels.
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    bool UseNaiveConstantBlobs() override;
    bool ReadPads(const PadLayerParam& param, MetalPads* pads) const override;
    const char* PadKind() const override { return "PadV2"; }
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_PADV2_LAYER_ACC_H_
