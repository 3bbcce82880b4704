#ifndef KRN_DEVICE_METAL_ACC_METAL_FLATTEN_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_FLATTEN_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Flatten (layer type 10) of an NC4HW4 half blob: elements keep their NCHW
// order through Reshape's "reshape_common_nchw", with the reshape record
// (MetalReshapeParams) on the base's grid (output size, output slices, output
// dim 0).
class MetalFlattenLayerAcc : public MetalLayerAcc {
public:
    ~MetalFlattenLayerAcc() override;

protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_FLATTEN_LAYER_ACC_H_
