#ifndef KRN_DEVICE_METAL_ACC_METAL_CONCAT_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_CONCAT_LAYER_ACC_H_

#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Concat (layer type 8) of NC4HW4 half blobs along the ConcatLayerParam's
// axis. Two inputs along the channels take one dispatch of
// "concat_axis_1_common" (MetalConcatChannelParams, inputs at 0 and 1, output
// at 2, record at 3); otherwise each input takes one dispatch of
// "concat_axis_1" (axis 1) or "concat_common" with MetalConcatParams and its
// offset, extent and channel count as inline words at 3, 4 and 5. One input,
// of any rank (a scalar of no dims included), is a copy: one dispatch of
// "concat_common" moves every quad of the blob. The mode is chosen again at
// every reshape.
class MetalConcatLayerAcc : public MetalLayerAcc {
public:
    ~MetalConcatLayerAcc() override;

    // Encodes the dispatches on one encoder; the first failing load or
    // dispatch ends the loop. The encoder is ended and a gated commit
    // requested whatever happened; 0x5004 without a Metal context.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "concat_axis_1_common" for two inputs joined along whole channel
    // quads, else "concat_axis_1" (axis 1, two or more inputs) or
    // "concat_common".
    std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // 0x1000 "Error: layer param is nil" without a ConcatLayerParam; 0x1000
    // "ConcatLayer axis is invalid" for an axis outside the output's dims (a
    // scalar's: 0); 0x1000 "Concat layer param invalid" for one input of
    // other dims than the output.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    bool two_input_channel_concat_ = false;
    bool copy_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_CONCAT_LAYER_ACC_H_
