#ifndef KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// The deconvolution (layer type 22) on the Metal device: the depthwise
// implementation when group == IC == OC, else the common one; a Reshape may
// switch to depthwise, never back.
class MetalDeconvLayerAcc : public MetalLayerAcc {
public:
    ~MetalDeconvLayerAcc() override;

    // The layer checks (CheckMetalConvLayer over two axes), the chosen
    // implementation's Init, then the base Init for this acceleration.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // The layer checks, a possible switch to depthwise (its Init), then the
    // implementation's Reshape. 0x3000 "Deconv_acc_impl_ is nil" (logged
    // "Error: Deconv_acc_impl_ is nil") without one.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The implementation's Forward; 0x3000 "Deconv_acc_impl_ is nil" without one.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The implementation's kernels.
    std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // The chosen implementation (null before Init).
    MetalLayerAcc* implementation() const { return deconv_acc_impl_.get(); }

private:
    std::shared_ptr<MetalLayerAcc> deconv_acc_impl_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_DECONVOLUTION_METAL_DECONV_LAYER_ACC_H_
