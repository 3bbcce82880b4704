#ifndef KRN_DEVICE_METAL_ACC_METAL_LRN_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_LRN_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Local response normalisation across channels (12): each value divided by
// (bias + alpha / size * the sum of squares over the window of `size`
// channels around it) ^ beta. "lrn_across_channel" on MetalLRNParams with the
// base binding, one thread per (x, y, slice and batch item).
class MetalLRNLayerAcc : public MetalLayerAcc {
public:
    ~MetalLRNLayerAcc() override;

protected:
    // 0x4000 "Error: layer param is invalid" (logged) without an
    // LRNLayerParam; 0x3000 "MetalLRNLayerAcc: more than four dims not
    // supported" (logged): the record's widths are dim 3 alone.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // GetDefaultThreadSize(output dims, separate): (width, height, slices x batch).
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_LRN_LAYER_ACC_H_
