#ifndef KRN_DEVICE_METAL_ACC_METAL_SOFTMAX_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_SOFTMAX_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Softmax (21) along one axis of an NC4HW4 half tensor. Over the channels
// (axis 1) a thread takes one position of one batch item, with a kernel
// for one to four channels ("softmax_axis_1_slice_1_channel_<c>"), for whole
// channel quads ("softmax_axis_1_common_mode_0") or for a last quad in part
// ("softmax_axis_1_common"), on MetalSoftmaxChannelParams. Along another axis
// "softmax_common" runs one thread per (inner quad, outer index) on
// MetalSingleAxisParams, each lane on its own, with the positions per channel
// quad (the product of the dims after the channel, one int32) bound at index
// 3, so that it writes the padding lanes 0.
class MetalSoftmaxLayerAcc : public MetalLayerAcc {
public:
    ~MetalSoftmaxLayerAcc() override;

    // Keeps the axis normalised to 0..rank-1 against input 0's rank (the
    // parameter is left as given, so that a later reshape to another rank
    // reads the model's axis), then the base reshape. 0x1000 "softmax axis is
    // invalid" (logged) for an axis outside [-rank, rank), which the layer
    // refuses first; 0x1000 "Error: layer param is nil" without a
    // SoftmaxLayerParam.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The kernel on SetKernelEncoderParam's binding, then the encoder ended
    // and a commit asked for whatever happened. 0x3000 "data type is
    // unsupported" (logged with the type) for an output neither float nor
    // half; 0x1000 "Error: layer param is nil" without the parameter; the
    // context's failures.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // MetalSoftmaxChannelParams from output 0 for axis 1, else
    // MetalSingleAxisParams from input 0 (mode 0).
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The kernel by the kept axis and output 0's channel count.
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Axis 1: (dims 3.. x dim 2, 1, dim 0) of output 0; another axis a:
    // GetSingleAxisSplitSize(output dims, a, reduced), that is (inner, 1, outer).
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    // The base binding; along an axis other than 1, input 0's positions per
    // channel quad by value at index 3.
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // The axis of the last Reshape, normalised to 0..rank-1.
    int axis_ = 1;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_SOFTMAX_LAYER_ACC_H_
