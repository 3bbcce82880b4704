#ifndef KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_WINOGRAD_H_
#define KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_WINOGRAD_H_

#include <memory>
#include <vector>

#include "krn/device/metal/acc/convolution/metal_conv_layer_common.h"

namespace krni {

// Large 3 x 3 stride-1 convolutions by Winograd F(2 x 2, 3 x 3): per image,
// "winograd_transform_source2_3_1" (4 x 4 input tiles into the transformed
// source), "matmul4x4" (per point, the channel product with the transformed
// weight into the product buffer) and "winograd_transform_dest2_3_1" (2 x 2
// output tiles, bias and activation). The weight is transformed once on the
// host (the engine's WinogradGenerator, unit 2, kernel 3, scale 1) and kept
// as half; records, grids and the two private intermediates follow the
// shapes on every Reshape.
class MetalConvLayerWinograd : public MetalConvLayerCommon {
public:
    ~MetalConvLayerWinograd() override;

    // The three passes of every image into one encoder, input and output at
    // the image's offset; the first failure stops it, the encoder is ended
    // on every path and a depth-gated commit follows only a full success.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The three passes' kernels.
    std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // A param with group 1, kernel 3 x 3, dilations and strides (1, 1), and
    // with Q = round4(IC) x round4(OC): Q < 2097152 and input height x Q /
    // input width > 2047, in 64-bit arithmetic; false for an input width of
    // 0 or below.
    static bool isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);

protected:
    // MetalWinogradParams and MetalMatMul4x4Params, the three grids, and new
    // intermediates (private storage); 0x1000 "MetalDevice::Allocate failed"
    // when one cannot be made.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Once: float or half filters (half widened first) of OC x IC x 9 values
    // (else 0x4000 "Error: Invalid model, buffer has wrong byte size"),
    // transformed to 16 points in 4 x 4 channel blocks, narrowed to half.
    // 0x4000 "conv_res DataType is not supported" for another type.
    Status AllocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    std::shared_ptr<MTLBuffer> buffer_matmul_param_;
    std::shared_ptr<MTLBuffer> buffer_source_;
    std::shared_ptr<MTLBuffer> buffer_product_;
    MTLSize threads_source_ = {0, 0, 0};
    MTLSize threads_matmul_ = {0, 0, 0};
    MTLSize threads_dest_ = {0, 0, 0};
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_WINOGRAD_H_
