#ifndef KRN_DEVICE_METAL_ACC_METAL_PRELU_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_PRELU_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Parametric ReLU (35): x below 0 times its channel's slope, else x. The
// record is the unary shape record with share_channel 1 when one slope
// serves every channel; it is rebuilt on every reshape, while the half slopes
// are uploaded once.
class MetalPReluLayerAcc : public MetalLayerAcc {
public:
    ~MetalPReluLayerAcc() override;

    // Encodes "prelu": input 0 at 0, output 0 at 1, the record at 2, the
    // slopes at 3, the output's channel count at 4, on the grid (dims 3.. x
    // dim 2, slices x batch, batch) of
    // output 0; ends the encoder and asks for a commit whatever happened.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // The record, then (once) the slopes as AllocateMetalBufferFormRawBuffer1D
    // of C = output dim 1 values. One slope is shared whatever the flag says
    // (the ncnn reader leaves the flag 0). 0x4000 "Error: PReluLayerParam is
    // nil" / "Error: PReluLayerResource is nil" without them; 0x1000 "Error:
    // PReLU slope count does not match channels" (logged) for fewer slopes
    // than channels when they are not shared; the uploader's failures, after
    // which the next reshape uploads again.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "prelu".
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    std::shared_ptr<MTLBuffer> slope_buffer_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_PRELU_LAYER_ACC_H_
