#ifndef KRN_DEVICE_METAL_ACC_METAL_BATCH_NORM_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_BATCH_NORM_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Batch norm (types 2 and 18) and scale (16): output = input * scale[c] +
// bias[c] from a BatchNormLayerResource, one "batch_norm" dispatch on the
// grid (H * W, slices, N), W the output's dims 3.. multiplied. The record is
// the unary shape record with share_channel (word 8) 1 when the resource
// holds one scale for every channel; it is rebuilt on every reshape, while
// the half weight buffers are made once.
class MetalBatchNormLayerAcc : public MetalLayerAcc {
public:
    ~MetalBatchNormLayerAcc() override;

    // Encodes "batch_norm": input 0 at 0, output 0 at 1, the record at 2, the
    // scales at 3, the biases at 4 and the output's channel count at 5; ends
    // the encoder and commits also after a failed load. 0x5004
    // "MetalBatchNormLayerAcc context_impl is nil" / "MetalBatchNormLayerAcc
    // encoder is nil" without them.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // The record, then (once) the weights as AllocateMetalBufferFormRawBuffer1D
    // of C = output dim 1 values; no bias data gives zero biases. 0x4000
    // "Error: layer resource is nil" without a BatchNormLayerResource; 0x4000
    // "Error: Invalid model, buffer has wrong byte size" for fewer scales than
    // channels (one excepted) or fewer biases than scales used; the
    // uploaders' failures.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "batch_norm".
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    std::shared_ptr<MTLBuffer> scale_buffer_;
    std::shared_ptr<MTLBuffer> bias_buffer_;
};

// The scale layer: the same weights and kernel.
class MetalScaleLayerAcc : public MetalBatchNormLayerAcc {};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_BATCH_NORM_LAYER_ACC_H_
