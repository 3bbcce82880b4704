#ifndef KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_DEPTHWISE_H_
#define KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_DEPTHWISE_H_

#include <string>
#include <vector>

#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_common.h"

namespace krni {

// Depthwise deconvolution (group == IC == OC): "deconv_depthwise" in one
// dispatch for all batch items through the base Forward, on the grid (output
// width, output height, batch x output slices), weights one kernel_h x
// kernel_w block of four lanes per channel quad, the record with the tap
// steps of the deconvolution.
class MetalDeconvLayerDepthwise : public MetalDeconvLayerCommon {
public:
    ~MetalDeconvLayerDepthwise() override;

    // The base MetalLayerAcc::Forward when the group equals the input's
    // channel count; else 0x3000 "group is not supported" (logged "Error:
    // group is not supported").
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // The depthwise convolution's test: group == IC and group == OC.
    static bool isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);

protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    // The filter as one NC4HW4 image of [1, group, kernel_h, kernel_w], once.
    Status AllocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_DEPTHWISE_H_
