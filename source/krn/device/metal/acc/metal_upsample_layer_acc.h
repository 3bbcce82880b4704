#ifndef KRN_DEVICE_METAL_ACC_METAL_UPSAMPLE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_UPSAMPLE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Upsample (149): nearest (mode 1), bilinear (2) or cubic (3), aligned or
// not, on MetalUpsampleParams with the source-per-destination scales:
// nearest in / out; aligned (in - 1) / (out - 1) and unaligned in / out when
// out >= 2, else 0; 0 for another mode. An output of its input's height and
// width takes the nearest kernel in every mode: a copy.
class MetalUpsampleLayerAcc : public MetalLayerAcc {
public:
    ~MetalUpsampleLayerAcc() override;

    // Constant inputs (scales, sizes) stay as they are: OK.
    Status ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool changed_only) override;

protected:
    // 0x1000 "Error: layer param is nil" without an UpsampleLayerParam.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "upsample_nearest", "upsample_bilinear_align" / "_noalign",
    // "upsample_cubic_align" / "_noalign" ("upsample_nearest" at the input's
    // height and width); another mode logs "upsample type
    // not support!" and answers "".
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // (output width, output height, batch * slices).
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_UPSAMPLE_LAYER_ACC_H_
