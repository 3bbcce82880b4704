#ifndef KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_DEPTHWISE_H_
#define KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_DEPTHWISE_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/acc/convolution/metal_conv_layer_common.h"

namespace krni {

// Depthwise convolution (group == IC == OC) in one dispatch for all batch
// items through the base Forward: "convolution_depthwise5x1_h8w4" for a 5
// wide, 1 high filter with unit strides and dilations (threadgroups of 4 x 8
// threads), "convolution_depthwise1x5_h4w8" for 1 x 5 (8 x 4), else
// "convolution_depthwise" on the grid (output width, output height, batch x
// output slices). Weights: one kernel_h x kernel_w block of four lanes per
// channel quad.
class MetalConvLayerDepthwise : public MetalConvLayerCommon {
public:
    ~MetalConvLayerDepthwise() override;

    // The base MetalLayerAcc::Forward.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // A param whose group equals the first input's and the first output's
    // channel counts.
    static bool isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);

protected:
    // The depthwise record (slices of IC and OC, no per-group words); the
    // 5 x 1 and 1 x 5 flags are set here, never cleared.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Threads per group (4, 8, 1) or (8, 4, 1) for the special kernels, else
    // the whole grid.
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    // Group counts covering the output for the special kernels, else (0, 0, 0).
    Status ComputeThreadgroupSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                  MTLSize& size) override;
    // The filter as one NC4HW4 image of [1, group, kernel_h, kernel_w], once.
    Status AllocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    bool use_5x1_kernel_ = false;
    bool use_1x5_kernel_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_DEPTHWISE_H_
