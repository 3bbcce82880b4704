#ifndef KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_COMMON_H_
#define KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_COMMON_H_

#include <vector>

#include "krn/device/metal/acc/convolution/metal_conv_layer_common.h"

namespace krni {

// The general grouped deconvolution (transposed convolution), filters stored
// input-channel-major per group. One of three kernels:
// "deconv_common_group_channel_in4x_out4x" (group 1, or per-group channel
// counts both multiples of four: GOIHW16, one dispatch per item and group at
// the group's offsets), "deconv_common_group_channel_in2_out1_group2" (two
// groups of two input and one output channel: GOIHW16, one dispatch per
// item), else "deconv_common_group_channel" (GOIHW4, the group index by
// value). The record carries the tap steps of each axis.
class MetalDeconvLayerCommon : public MetalConvLayerCommon {
public:
    ~MetalDeconvLayerCommon() override;

    // The dispatches of the chosen kernel into one encoder (see the .cc for
    // the steps); the encoder is ended on every path, a depth-gated commit
    // follows only a full success.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Always true.
    static bool isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);

    // Per axis, with l = lcm(stride, dilation): kernel_delta = l / dilation
    // and input_delta = l / stride. 0x1000 "Error: ConvLayerParam is invalid"
    // for a stride or dilation below 1 (the record is left as it was).
    static Status ComputeDeconvParam(MetalConvParams& params);

protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "deconv_common_group_channel_in4x_out4x" with is_channel_4x_,
    // "deconv_common_group_channel_in2_out1_group2" with use_group2_in2_out1_,
    // else "deconv_common_group_channel".
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Sets is_channel_4x_ and use_group2_in2_out1_ (every call), then packs
    // the filter once with the transposed reading.
    Status AllocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    bool use_group2_in2_out1_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_COMMON_H_
