#ifndef KRN_DEVICE_METAL_ACC_METAL_SHUFFLE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_SHUFFLE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// OK when param is a ShuffleLayerParam whose group count is above 0 and
// divides input 0's channels. 0x3000 "ShuffleLayerParam is nil" for a
// missing parameter, one of another class or a group of 0 or less; 0x3000
// "ShuffleLayerParam group is invalid" for a group that does not divide the
// channels; both logged.
Status IsMetalShuffleLayerAccSupported(LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                                       const std::vector<Blob*>& outputs);

// Channel shuffle (63): output channel b * group + a is input channel
// a * (channels / group) + b. "channel_shuffle" on MetalShuffleParams with
// the base binding, one thread per (position, slice, batch item).
class MetalShuffleLayerAcc : public MetalLayerAcc {
public:
    ~MetalShuffleLayerAcc() override;

    // IsMetalShuffleLayerAccSupported's refusal, else the base forward.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // IsMetalShuffleLayerAccSupported's refusal, else the record (its width
    // and height words 0).
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // (dims 2.. multiplied, slices, batch) of output 0.
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_SHUFFLE_LAYER_ACC_H_
