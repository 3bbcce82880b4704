#ifndef KRN_DEVICE_CPU_ACC_CPU_REFORMAT_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_REFORMAT_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Quantises float inputs to int8 outputs (reformat_type 0) or dequantises
// int8 inputs to float (1), input i to output i, with the int8 blob's scales
// and zero points (one for every channel, or one per channel of dims[1]).
class CpuReformatLayerAcc : public CpuLayerAcc {
public:
    // 0x1000 "Error: param is nil" without a ReformatLayerParam; 0x3000 "Error:
    // cpu layer acc got unsupported data type." for a pair other than float
    // to int8 and back. Sets reformat_type, then the base Init.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // The same check and setting; then 0x1000 "Error: int8 blob of reformat
    // has no valid scales" where an int8 side's scales do not cover its
    // channels (the check of Forward), so that the layer is refused when the
    // instance is made or reshaped.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x1000 when an int8 side has no scales or too few for its channels, or
    // an output holds another count than its input.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_REFORMAT_LAYER_ACC_H_
