#ifndef KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_1X1_H_
#define KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_1X1_H_

#include <string>
#include <vector>

#include "krn/device/metal/acc/convolution/metal_conv_layer_common.h"

namespace krni {

// Pointwise convolution (1 x 1 filter, unit strides and dilations, no left
// pad) in one dispatch for all batch items and groups through the base
// Forward: "convolution_1x1_4x" in channel-quad mode (group 1, or per-group
// channel counts both multiples of four; weights GOIHW16), else
// "convolution_1x1_common" (weights GOIHW4). The mode is the common
// implementation's is_channel_4x_, and so is the weight packing. The kernels
// honour the record's pads, so a right or bottom pad works too.
class MetalConvLayer1x1 : public MetalConvLayerCommon {
public:
    ~MetalConvLayer1x1() override;

    // The base MetalLayerAcc::Forward.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // A param with strides (1, 1), kernel (1, 1), dilations (1, 1) and a left
    // pad of 0; the other pads and the blobs are not looked at.
    static bool isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);

protected:
    // Words 3 and 8 slices(IC) and slices(OC); words 4 and 9 the per-group
    // quads in channel-quad mode, else the per-group channels.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // (output height x width, slices(OC) in channel-quad mode else group x
    // slices(OC / group), batch).
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_1X1_H_
