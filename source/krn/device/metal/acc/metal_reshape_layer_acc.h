#ifndef KRN_DEVICE_METAL_ACC_METAL_RESHAPE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_RESHAPE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// The record of "reshape_common_nchw" and "reshape_common_nhwc" for the two
// blobs' dims (widths over dims 3.., batch of the output).
MetalReshapeParams GetMetalReshapeParams(const DimsVector& input_dims, const DimsVector& output_dims);

// Reshape (layer type 9) of NC4HW4 half blobs: elements keep their NCHW order
// ("reshape_common_nchw", reshape type 0) or their NHWC order
// ("reshape_common_nhwc", type 1), with MetalReshapeParams on the grid (size,
// slices, batch) of the output. A constant shape input stays a host blob.
class MetalReshapeLayerAcc : public MetalLayerAcc {
public:
    ~MetalReshapeLayerAcc() override;

protected:
    // 0x1000 "Error: layer param is nil" without a ReshapeLayerParam; 0x3000
    // "unsupported reshape type" for a type other than 0 and 1.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    bool UseNaiveConstantBlobs() override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_RESHAPE_LAYER_ACC_H_
