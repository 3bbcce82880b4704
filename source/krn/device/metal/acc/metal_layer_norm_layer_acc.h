#ifndef KRN_DEVICE_METAL_ACC_METAL_LAYER_NORM_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_LAYER_NORM_LAYER_ACC_H_

#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Layer norm (326) on NCHW half blobs: inputs data, scale and bias, the last
// reduce_dims_size dims of each sample normalised together. "layer_norm" runs
// one group of 32 threads per normalised group on MetalLayerNormParams
// (axis = rank - reduce_dims_size, outer = product of the input dims before
// it, inner = product of the output dims from it). Constant scales and biases
// become NCHW Metal blobs.
class MetalLayerNormLayerAcc : public MetalLayerAcc {
public:
    ~MetalLayerNormLayerAcc() override;

    // Checks the counts (as AllocateBufferParam, nothing encoded on a
    // failure), then binds input 0 at 0, the scale at 1, the bias at 2,
    // output 0 at 3 and the record at 4 and dispatches (1, 1, outer) groups
    // of (32, 1, 1) threads; ends the encoder and commits.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // {NCHW}.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;

protected:
    // 0x4000 "Error: layer param is nil" without a LayerNormLayerParam; 0x3000
    // "MetalLayerNormLayerAcc needs data, scale and bias inputs" for fewer than
    // three inputs; 0x1000 "Error: MetalLayerNormLayerAcc reduce_dims_size does
    // not fit the rank" outside 1..rank; 0x6000 "Error: blob count is zero"
    // (logged) for an empty group or none. The previous record stays then.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "layer_norm".
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Constant inputs are NCHW.
    Status ConfigBuffer2MetalBlobDesc(BlobDesc& desc) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_LAYER_NORM_LAYER_ACC_H_
