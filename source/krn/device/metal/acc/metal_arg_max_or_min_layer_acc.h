#ifndef KRN_DEVICE_METAL_ACC_METAL_ARG_MAX_OR_MIN_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_ARG_MAX_OR_MIN_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Arg max or min (199): the int32 index of the extreme value along the axis
// of a half NC4HW4 input, the first one on ties. Over the channels
// "argmax_or_min_channel" writes lane 0 of each position; along another axis
// "argmax_or_min_common" takes each lane on its own. One thread per (inner
// quad, outer index) on MetalSingleAxisParams.
class MetalArgMaxOrMinLayerAcc : public MetalLayerAcc {
public:
    ~MetalArgMaxOrMinLayerAcc() override;

    // 0x1000 "Error: layer param is nil" without an ArgMaxOrMinLayerParam;
    // 0x3000 "MetalArgMaxOrMinLayerAcc: output DataType must be int32"
    // (logged) for another output type. Else the base forward.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // Input 0 becomes half, output 0 int32.
    Status UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // MetalSingleAxisParams of input 0 with the parameter's axis and mode.
    // 0x1000 "Error: layer param is nil"; 0x1000 "Error: arg max or min axis
    // is invalid" (logged) for an axis outside 0..rank-1; 0x3000
    // "MetalArgMaxOrMinLayerAcc: axis<1 and keep_dims=0 not supported!"
    // (logged) for axis 0 or 1 without keep-dims (the packed quads would move).
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // (product of the quad dims after the axis, product of those before it, 1).
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_ARG_MAX_OR_MIN_LAYER_ACC_H_
