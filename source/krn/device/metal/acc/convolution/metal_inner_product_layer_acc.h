#ifndef KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_INNER_PRODUCT_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_INNER_PRODUCT_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/acc/convolution/metal_conv_layer_common.h"

namespace krni {

// The inner product (layer type 19) on the Metal device: "inner_product" in
// one dispatch for all batch items, the whole input plane of each channel one
// filter window, weights packed once in 4 x 4 channel blocks (GOIHW16 over
// [OC, IC, input height, input width]), MetalInnerProductParams (activation
// -1) rebuilt on every Reshape. Every operation starts with isSupported.
class MetalInnerProductLayerAcc : public MetalConvLayerCommon {
public:
    ~MetalInnerProductLayerAcc() override;

    // isSupported(param, resource), then the base Init.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // isSupported, then weights, bias and record.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // isSupported, then the base MetalLayerAcc::Forward.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // 0x3000 "MetalInnerProductLayerAcc do not support axis!=1" unless param
    // is an InnerProductLayerParam with axis 1; 0x3000
    // "InnerProductLayerResource is invalid" unless resource is an
    // InnerProductLayerResource.
    static Status isSupported(LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                              const std::vector<Blob*>& outputs);

protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The base grid: (output plane, slices(OC), batch).
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    // Whenever the input's channels or plane differ from those the weights
    // were packed for (the first time too); the packer's status, the old
    // weights kept on failure. 0x1000 "Error: InnerProductLayerParam is
    // invalid" for an input or output without channels.
    Status AllocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Once; 0x1000 "Error: InnerProductLayerParam is invalid" with has_bias
    // and fewer bias values than outputs.
    Status AllocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // [OC, IC, H, W] of the packed weights.
    DimsVector packed_dims_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_INNER_PRODUCT_LAYER_ACC_H_
