#ifndef KRN_DEVICE_METAL_ACC_METAL_NORMALIZE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_NORMALIZE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Normalize (45): each position's channels divided by their p-norm. The
// kernel's name carries p and the channel count: "normaliz_<p>_axis_1_slice_
// 1_channel_<C>" for 1 <= C <= 4, else "normaliz_<p>_axis_1_common_channel_<
// C mod 4>"; the library has p 1 and 2 only.
// One thread per (position, batch item).
class MetalNormalizeLayerAcc : public MetalLayerAcc {
public:
    ~MetalNormalizeLayerAcc() override;

    // Encodes the kernel on the grid (W * H, 1, N) with the base binding,
    // then ends the encoder and commits in every case. 0x4000 "Error: layer
    // param is nil" without a NormalizeLayerParam; 0x3000 "MetalNormalizeLayerAcc
    // do not support axis!=1" and "MetalNormalizeLayerAcc do not support
    // across_spatial" (logged), and 0x3000 "Metal Normalize: layer <name>
    // divides by the largest value, which no Metal kernel computes" for p
    // other than 1 and 2; the context's load and dispatch failures.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // MetalNormalizeParams from output 0. 0x4000 "Error: layer param is nil"
    // without a NormalizeLayerParam; the parameters Forward refuses, so that
    // Init refuses them.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "normaliz_<p>_axis_1_slice_1_channel_<c>" for c of 1 to 4 output
    // channels, else "normaliz_<p>_axis_1_common_channel_<c mod 4>"; ""
    // without the param.
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_NORMALIZE_LAYER_ACC_H_
