#ifndef KRN_DEVICE_METAL_ACC_METAL_INVERSE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_INVERSE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Inverse (322) of [N, C, 2, 2]: each channel's 2 x 2 plane is a matrix.
// "inverse" on the default grid and binding with the default record, dims
// read directly and share_channel the output's channel count.
class MetalInverseLayerAcc : public MetalLayerAcc {
public:
    ~MetalInverseLayerAcc() override;

protected:
    // 0x3000 "MetalInverseLayerAcc: unsupported dims" (logged) unless input
    // and output have four dims, the last two 2 x 2; the previous record is
    // kept then.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_INVERSE_LAYER_ACC_H_
