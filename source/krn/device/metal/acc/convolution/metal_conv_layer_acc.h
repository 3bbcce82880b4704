#ifndef KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// The convolution (layer type 1) on the Metal device: chooses, by the first
// of depthwise, 1x1, Winograd and common whose preference test answers true,
// one implementation, keeps it and forwards Reshape and Forward to it. A
// Reshape may switch to depthwise, 1x1 or Winograd (a common layer grown
// large enough for Winograd), never back to the common one.
class MetalConvLayerAcc : public MetalLayerAcc {
public:
    ~MetalConvLayerAcc() override;

    // The layer checks (CheckMetalConvLayer over two axes), the chosen
    // implementation's Init, then the base Init for this acceleration (whose
    // Reshape reshapes the implementation again). A failing implementation
    // stays in conv_acc_impl_.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // The layer checks, a possible switch (the new implementation's Init),
    // then the implementation's Reshape. 0x3000 "conv_acc_impl_ is nil"
    // (logged "Error: conv_acc_impl_ is nil") without one.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The implementation's Forward; 0x3000 "conv_acc_impl_ is nil" without one.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The implementation's kernels.
    std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // The chosen implementation (null before Init).
    MetalLayerAcc* implementation() const { return conv_acc_impl_.get(); }

private:
    std::shared_ptr<MetalLayerAcc> conv_acc_impl_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_ACC_H_
