#ifndef KRN_DEVICE_CPU_ACC_CPU_CHANNEL_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_CHANNEL_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Per-channel and parameterised element-wise kinds on dense NCHW data: input 0
// to output 0, both of the same dims. Shape faults (rank below 2, weight lists
// shorter than the channel count, input and output counts that differ) give
// 0x1000 before anything is written.
#define DECLARE_CPU_CHANNEL_ACC(class_name)                                                               \
    class class_name : public CpuLayerAcc {                                                              \
    public:                                                                                              \
        Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;    \
        Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;    \
    }

// x < 0 ? x * slope[c] : x on float (slope[0] for every channel when shared
// or when the resource holds one slope).
class CpuPReluLayerAcc : public CpuLayerAcc {
public:
    // Works on a float copy of the slopes (half-stored models are converted).
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    std::shared_ptr<LayerResource> float_resource_;
};

// x + bias[c] on float.
DECLARE_CPU_CHANNEL_ACC(CpuBiasAddLayerAcc);
// v = (sign(x - alpha) + beta) / gamma per element, then every channel times
// channel 0's v (channel 0 squared) on float.
DECLARE_CPU_CHANNEL_ACC(CpuSignedMulLayerAcc);
// Logical shift of 32-bit words by bits mod 32 (left unless direction is 0).
DECLARE_CPU_CHANNEL_ACC(CpuBitShiftLayerAcc);

#undef DECLARE_CPU_CHANNEL_ACC

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CHANNEL_LAYER_ACC_H_
