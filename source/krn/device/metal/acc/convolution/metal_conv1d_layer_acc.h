#ifndef KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV1D_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV1D_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// The 1-D convolution (layer type 203) on the Metal device: always the common
// convolution, which sees the [N, C, L] blobs as images one pixel wide (the
// length runs along the height, kernel_x 1, every step along y).
class MetalConv1DLayerAcc : public MetalLayerAcc {
public:
    ~MetalConv1DLayerAcc() override;

    // The layer checks (CheckMetalConvLayer over one axis), the common
    // implementation's Init, then the base Init for this acceleration.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // The layer checks, then the implementation's Reshape; 0x3000
    // "conv_acc_impl_ is nil" (logged "Error: conv_acc_impl_ is nil") without one.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The implementation's Forward; 0x3000 "conv_acc_impl_ is nil" without one.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The implementation's kernels.
    std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    std::shared_ptr<MetalLayerAcc> conv_acc_impl_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV1D_LAYER_ACC_H_
