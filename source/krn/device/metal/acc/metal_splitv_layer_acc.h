#ifndef KRN_DEVICE_METAL_ACC_METAL_SPLITV_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_SPLITV_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// SplitV (layer type 153) of an NC4HW4 half blob along the SplitVLayerParam's
// axis, one dispatch per output: "splitv_axis_1_common" along the channels,
// else "splitv_common", each with MetalSplitVParams (the input's dims, dim 1
// in quads, split around the axis) and, as inline words, the output's offset
// along the axis (at 3; channels for axis 1) and its extent (at 4; quads for
// axis 1), on the grid GetSingleAxisSplitSize(output dims, axis).
class MetalSplitVLayerAcc : public MetalLayerAcc {
public:
    ~MetalSplitVLayerAcc() override;

    // 0x3000 "MetalSplitVLayerAcc: DataType must be float or half" for
    // another input type, before any encoder. Per output: an encoder, the
    // load, bindings and dispatch, the end of the encoder and a commit
    // request (also after a failure, which then ends the loop and is
    // returned).
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // 0x4000 "Error: layer param is nil" without a SplitVLayerParam; 0x1000
    // "MetalSplitVLayerAcc has invalid axis" for an axis outside the input's dims.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Input 0 and every output become half: each output holds the kernel's halves.
    Status UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Sets nothing: each output has its own grid.
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_SPLITV_LAYER_ACC_H_
