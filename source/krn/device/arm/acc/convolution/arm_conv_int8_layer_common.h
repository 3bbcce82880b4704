#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_COMMON_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_COMMON_H_

#include <cstdint>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct ConvLayerParam;

// The general int8 convolution (one group) on NHWC4 int8 blobs, and the base
// of the specialised int8 classes. Real value = int8 x scale; every output is
// float2int8 of float(bias + sum) * w[o] / y[o], then the fused add and the
// activation (GemmInt8's epilogue). Tiles of four output pixels are gathered
// into im2col rows, or read in place for plain 1x1 stride-1 layers.
class ArmConvInt8LayerCommon : public ArmLayerAcc {
public:
    ~ArmConvInt8LayerCommon() override;

    // True for an int8 first input.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);

    // Base Init, then bias, scales, weights and the fusion settings (first
    // failure returned), then the im2col choice. 0x1000 "Error: param is nil"
    // for missing records; 0x1000 "INT8 CONV GROUD > 1 NOT SUPPORT" for a
    // grouped layer; 0x1000 "int8-blob scale can not be negative"; 0x1000
    // "int8 blob scale count does not match channels" for a scale list neither
    // one value nor one per output channel; 0x1000 "Error: ConvLayerResource
    // does not fit the layer" for too few filter or bias values; 0x3000
    // "Conv-Add fusion does not support broadcast-add"; 0x3000
    // "Conv-Activation-Add fusion does not support relu6".
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

    // Base Reshape, the fusion settings (the add-input check included) and
    // the im2col choice again for the new plane; their refusals as at Init.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // True when the last Init or Reshape chose the in-place (no im2col) path.
    bool direct_path() const { return im2col_func_ == nullptr; }

protected:
    // 0x6000 "arm workspace allocation failed" without scratch.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Each does nothing when its buffer is already built.
    virtual Status allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    virtual Status allocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    virtual Status allocateBufferScale(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // The add-input count check runs on every call.
    virtual Status allocateBufferAddScale(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // relu_mode_ from activation and fusion; ReLU6 limits rebuilt every call.
    virtual Status setFusionParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Pixels read in place (im2col_func_ null) for a 1x1 stride-1 layer
    // without pads on whole tiles of the present input plane, else Im2colTile.
    // 0x1000 "Error: param is nil" without a ConvLayerParam.
    Status ChooseIm2col(const std::vector<Blob*>& inputs);

    // Blocks of 8 output channels for the N8 kernels, rebuilt into
    // buffer_weight_: 8 int32 biases (each through float, so 2^24 + 1 enters
    // as 2^24; zero without a bias), then weight (k, j) at byte 32 + 8k + j for
    // k = tap * ic + c. 0x1000 "Error: param is nil" for missing records, a
    // grouped layer, or a filter or bias too small for the layer.
    Status PackN8WeightBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // A zero-filled buffer of `bytes` plus 64 spare bytes; 0x6000 "arm conv
    // buffer allocation failed" for a size past INT32_MAX or no memory.
    static Status ZeroBuffer(long bytes, DataType data_type, RawBuffer* buffer);

    // One tile row per output pixel p0 .. p0 + count - 1: the icr bytes of
    // every in-image tap at (ky * kw + kx) * icr, zeros elsewhere.
    using Im2colFunc = void (*)(int8_t* dst, const int8_t* src, const ConvLayerParam* param, long p0, long count,
                                long k8, const ArmKernelParam* kernel, long icr, long ic4);

    RawBuffer buffer_weight_;
    RawBuffer buffer_bias_;
    RawBuffer buffer_scale_;
    RawBuffer buffer_add_scale_;
    RawBuffer buffer_relu6_max_;
    int64_t relu_mode_ = 0;
    Im2colFunc im2col_func_ = nullptr;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_COMMON_H_
