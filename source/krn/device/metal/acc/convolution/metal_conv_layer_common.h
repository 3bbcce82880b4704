#ifndef KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_COMMON_H_
#define KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_COMMON_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

struct ConvLayerParam;

// The checks every convolution-family layer passes before an implementation
// is made or reshaped (and before any weight is packed): a ConvLayerParam
// (else 0x1000 "Error: layer param is nil") and a ConvLayerResource (else
// 0x1000 "Error: ConvLayerResource is nil"); then, else 0x1000 "Error:
// ConvLayerParam is invalid": an input and an output with a channel dim of
// at least 1, a group of at least 1 dividing both channel counts, kernels,
// strides and dilations of `axes` entries each at least 1, pads of 2 * axes
// entries, and with has_bias at least one bias value per output channel.
// Filters are checked by the packers.
Status CheckMetalConvLayer(LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs, int axes);

// The geometry words every convolution-family record shares: input and
// output width (dim 3), height (dim 2) and size, batch (output dim 0), the
// kernel, stride, pad (left, top) and dilation of each axis, has_bias,
// activation and group; the channel words and the deconvolution steps stay
// 0. A one-entry (1-D) list acts along y: x gets the neutral 1, 1, 0, 1.
MetalConvParams MetalConvGeometry(const ConvLayerParam& param, const std::vector<Blob*>& inputs,
                                  const std::vector<Blob*>& outputs);

// A kernel dispatched once per batch item and group: input, output, weights
// and bias bound at their base offsets plus b x the item's bytes (input and
// output) and g x the group's step, and with group_index, g by value at 5.
struct MetalGroupedDispatch {
    std::string kernel;
    MTLSize grid;
    int groups = 1;
    uint64_t input_step = 0;
    uint64_t output_step = 0;
    uint64_t weight_step = 0;
    uint64_t bias_step = 0;
    bool group_index = true;
};

// Bytes of one batch item of the blob in NC4HW4 (dim 3 x dim 2 x channel
// quads x 4) with elements of `typed`'s data type.
uint64_t MetalBatchBytes(Blob* blob, Blob* typed);

// The general grouped convolution ("convolution_common_4x" or
// "convolution_common"), and the base of the other convolution-family
// implementations. Reshape uploads the weights and the bias once (the
// uploaders' statuses) and rebuilds the MetalConvParams record every time.
// With is_channel_4x_ (group 1, or per-group channel counts both multiples of
// four) weights are packed in 4 x 4 blocks (GOIHW16) and each group's slices
// are reached through buffer offsets; otherwise in quads of output channels
// (GOIHW4) and the kernel picks its channels by the group index.
class MetalConvLayerCommon : public MetalLayerAcc {
public:
    ~MetalConvLayerCommon() override;

    // AllocateBufferWeight, AllocateBufferBias, AllocateBufferParam; the
    // first failure.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // One dispatch per batch item and group into one encoder: input and
    // output at the item's offset (plus the group's share with 4x), the
    // record at 2, the group's weights at 3, its bias at 4 (offset 0 without
    // bias) and the group index by value at 5. The encoder is ended on every
    // path; a depth-gated commit follows only a full success. The context's
    // load and dispatch failures; 0x3000 "empty kernel name".
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Always true: the implementation every convolution can fall back on.
    static bool isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);

protected:
    // The record: per-group slices and counts as the 4x flag asks (see the .cc).
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // (1 for a 1-D layer, else output width; output height; the group's
    // output slices).
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    // For the single-dispatch implementations: the base binding, then
    // buffer_weight_ at index 3 and buffer_bias_ at index 4 (offset 0).
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Sets is_channel_4x_ (every call), then packs the filter once.
    virtual Status AllocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Once: the bias of OC values (1-D uploader), or buffer_weight_ again
    // when the layer has none, so that index 4 is always bound.
    virtual Status AllocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // The layer's records (null when of another class).
    ConvLayerParam* ConvParam() const;
    // Once: the filter of a depthwise layer as one NC4HW4 image of [1, group,
    // kernel_h, kernel_w] (the uploader's status).
    Status PackDepthwiseWeight();
    // The dispatches into one encoder labelled with the layer name, the
    // record at 2: the encoder is ended on every path and a depth-gated
    // commit follows only a full success. The context's load and dispatch
    // failures; 0x3000 "empty kernel name"; 0x3000 "Error: convolution weights
    // are not uploaded" before a successful Reshape.
    Status EncodeGroupedDispatches(const MetalGroupedDispatch& dispatch, const std::vector<Blob*>& inputs,
                                   const std::vector<Blob*>& outputs);

    std::shared_ptr<MTLBuffer> buffer_weight_;
    std::shared_ptr<MTLBuffer> buffer_bias_;
    bool is_channel_4x_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_CONVOLUTION_METAL_CONV_LAYER_COMMON_H_
